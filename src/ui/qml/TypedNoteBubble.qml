import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// A note of text the agent typed into another application: a header line that folds and
// unfolds the typed text below it.
Item {
    id: note

    /// The note's label as shown ("a draft" when the agent gave none).
    property string label
    property string content
    /// "plaintext" or "markdown"
    property string format: "plaintext"
    property bool expanded: false

    signal toggled()

    // Runs for as long as a fold or an unfold animates.
    onExpandedChanged: folding.restart()
    PauseAnimation {
        id: folding
        duration: Theme.motion.smooth
    }

    implicitHeight: card.height

    function _escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                   .replace(/"/g, "&quot;")
    }
    function _colour(c) {
        return "rgba(" + Math.round(c.r * 255) + "," + Math.round(c.g * 255) + ","
               + Math.round(c.b * 255) + "," + c.a.toFixed(3) + ")"
    }

    Item {
        id: card
        width: Math.max(0, note.width - 40)
        height: column.implicitHeight + 16
        clip: true
        // Only folding and unfolding animate; the first layout does not.
        Behavior on height {
            enabled: folding.running
            MotionSmooth {}
        }

        VisualEffectView {
            anchors.fill: parent
            radius: 14
            antialiasing: true
            material: "regular"
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            antialiasing: true
            color: Theme.colors.assistantBubble
            border.width: 1
            border.color: Theme.colors.hairline
        }

        ColumnLayout {
            id: column
            x: 12
            y: 8
            width: card.width - 24
            spacing: 8

            RowLayout {
                spacing: 8
                Layout.fillWidth: true

                Text {
                    text: "📝"
                    font.family: "Noto Color Emoji"
                    font.pixelSize: Theme.sizes.caption
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    id: sentence
                    Layout.fillWidth: true
                    Layout.rightMargin: 4 - 8
                    textFormat: Text.RichText
                    wrapMode: Text.WordWrap
                    font: Theme.typography.caption
                    text: "<span style=\"color:" + note._colour(Theme.colors.secondaryText) + "\">"
                          + qsTr("Typed out ") + "</span><span style=\"font-weight:500;color:"
                          + note._colour(Theme.colors.primaryText) + "\">" + note._escaped(note.label)
                          + "</span><span style=\"color:" + note._colour(Theme.colors.secondaryText)
                          + "\">" + qsTr(" for you") + "</span>"
                }
                Symbol {
                    name: "chevron.right"
                    size: 10
                    weight: Font.DemiBold
                    color: Theme.colors.tertiaryText
                    rotation: note.expanded ? 90 : 0
                    Layout.alignment: Qt.AlignVCenter
                    Behavior on rotation { MotionSmooth {} }
                }
            }

            TextEdit {
                id: body
                visible: opacity > 0
                opacity: note.expanded ? 0.92 : 0
                Layout.fillWidth: true
                Layout.preferredHeight: note.expanded ? implicitHeight : 0
                text: note.content
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: note.format === "markdown" ? Theme.typography.body : Theme.typography.mono
                color: Theme.colors.primaryText
                selectionColor: Theme.withAlpha(Theme.accent, 0.35)
                selectedTextColor: color
                transform: Translate { y: note.expanded ? 0 : -8; Behavior on y { MotionSmooth {} } }
                Behavior on opacity { MotionSmooth {} }
            }
        }

        // The whole header line is the fold button.
        MouseArea {
            objectName: "typedNoteHeader"
            x: 0
            y: 0
            width: card.width
            height: column.children[0].height + 16
            cursorShape: Qt.PointingHandCursor
            onClicked: note.toggled()
            Accessible.role: Accessible.Button
            Accessible.name: sentence.text.replace(/<[^>]*>/g, "")
            Accessible.onPressAction: note.toggled()
        }
    }
}
