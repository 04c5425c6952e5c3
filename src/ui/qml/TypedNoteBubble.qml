import QtQuick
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
        height: column.height + 16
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

        // Plain positioning: a layout keeps the height a wrapping text had when it was first laid
        // out, before it had its width (a word a line).
        Column {
            id: column
            x: 12
            y: 8
            width: card.width - 24
            spacing: body.visible ? 8 : 0

            Item {
                id: header
                width: column.width
                height: Math.max(sentence.height, chevron.height)

                Text {
                    id: memo
                    text: "📝"
                    font.family: "Noto Color Emoji"
                    font.pixelSize: Theme.sizes.caption
                }
                Text {
                    id: sentence
                    x: memo.width + 8
                    // The chevron keeps at least 4 of flexible space before it.
                    width: Math.max(0, header.width - x - 4 - chevron.width)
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
                    id: chevron
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    size: 10
                    weight: Font.DemiBold
                    color: Theme.colors.tertiaryText
                    rotation: note.expanded ? 90 : 0
                    Behavior on rotation { MotionSmooth {} }
                }
            }

            TextEdit {
                id: body
                visible: opacity > 0
                opacity: note.expanded ? 0.92 : 0
                width: column.width
                height: visible ? implicitHeight : 0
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
            height: header.height + 16
            cursorShape: Qt.PointingHandCursor
            onClicked: note.toggled()
            Accessible.role: Accessible.Button
            Accessible.name: sentence.text.replace(/<[^>]*>/g, "")
            Accessible.onPressAction: note.toggled()
        }
    }
}
