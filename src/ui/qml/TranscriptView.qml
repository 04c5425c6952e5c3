import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmark.Ui

// The conversation as a scrolling list of bubbles and typed notes, or the empty state when no
// row has text. Any inserted or changed row scrolls the list to its end.
Item {
    id: view

    /// The key binding's text for the empty state's hint.
    property string hotkeyText

    TranscriptModel {
        id: rows
        state: AppState
    }

    ListView {
        id: list
        objectName: "transcriptList"
        // Always shown, empty or not: a hidden list would not lay out, and then its count would
        // never tell that rows came.
        anchors.fill: parent
        model: rows
        spacing: 8
        topMargin: 16
        bottomMargin: 16
        leftMargin: 16
        rightMargin: 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        // A list shown with rows already in it starts at its end.
        Component.onCompleted: Qt.callLater(positionViewAtEnd)

        delegate: Loader {
            id: row
            required property string rowId
            required property string role
            required property string text
            required property bool isFinal
            required property string kind
            required property string typedLabel
            required property string typedContent
            required property string typedFormat
            required property bool expanded

            width: ListView.view.width - 32
            sourceComponent: kind === "typed" ? typedNote : bubble

            // Rows slide in from their own side.
            property real enter: 0
            transform: Translate { x: row.enter * (row.role === "user" ? 24 : -24) }

            Component {
                id: bubble
                TranscriptBubble {
                    isUser: row.role === "user"
                    text: row.text
                    isFinal: row.isFinal
                }
            }
            Component {
                id: typedNote
                TypedNoteBubble {
                    label: ViewRules.typedNoteLabel(row.typedLabel)
                    content: row.typedContent
                    format: row.typedFormat
                    expanded: row.expanded
                    onToggled: AppState.toggleTypedNote(row.rowId)
                }
            }
        }

        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
            NumberAnimation { property: "enter"; from: 1; to: 0; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
        }
        displaced: Transition {
            NumberAnimation { properties: "y"; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
        }

        NumberAnimation {
            id: scroller
            target: list
            property: "contentY"
            duration: Theme.motion.smooth
            easing.type: Theme.motion.smoothEasing
        }
        // Rows settle their height after they are added (text wraps once a row has its width):
        // after a change of the rows the list keeps to its end until the user scrolls.
        property bool followsEnd: true
        onMovementStarted: followsEnd = false
        onContentHeightChanged: if (followsEnd) Qt.callLater(scrollToEnd)

        function scrollToEnd() {
            const end = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
            if (Math.abs(contentY - end) < 0.5)
                return
            scroller.stop()
            scroller.to = end
            scroller.start()
        }
    }

    Connections {
        target: rows
        function onRowsEdited() {
            list.followsEnd = true
            Qt.callLater(list.scrollToEnd)
        }
    }

    // The empty state.
    ColumnLayout {
        objectName: "emptyState"
        visible: list.count === 0
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "text.bubble"
            size: 30
            weight: Font.Light
            color: Theme.colors.tertiaryText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Say something to get started")
            font: Theme.typography.body
            color: Theme.colors.secondaryText
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: ViewRules.emptyStateHint(view.hotkeyText)
            font: Theme.typography.caption
            color: Theme.colors.tertiaryText
        }
    }
}
