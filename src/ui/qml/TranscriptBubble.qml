import QtQuick
import Quillmark.Ui

// One conversation row: the user's on the right in an accent bubble, the assistant's on the left
// in monospace on the material. Provisional text is drawn faded.
Item {
    id: row

    property bool isUser: true
    property string text
    property bool isFinal: true

    readonly property real _maxBubble: Math.max(0, width - 40)

    implicitHeight: bubble.height
    opacity: isFinal ? 1.0 : 0.72

    Item {
        id: bubble
        width: Math.min(body.implicitWidth, row._maxBubble - 24) + 24
        height: body.height + 16
        x: row.isUser ? row.width - width : 0

        VisualEffectView {
            anchors.fill: parent
            visible: !row.isUser
            radius: 14
            antialiasing: true
            material: "regular"
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            antialiasing: true
            color: row.isUser ? Theme.colors.userBubble : Theme.colors.assistantBubble
            border.width: 1
            border.color: row.isUser ? Theme.colors.userBubbleStroke : Theme.colors.hairline
        }
        TextEdit {
            id: body
            x: 12
            y: 8
            width: bubble.width - 24
            text: row.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            font: row.isUser ? Theme.typography.body : Theme.typography.mono
            color: row.isUser ? Theme.colors.primaryText : Theme.faded(Theme.colors.primaryText, 0.92)
            selectionColor: Theme.withAlpha(Theme.accent, 0.35)
            selectedTextColor: color
        }
    }
}
