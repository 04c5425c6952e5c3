import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// A titled settings section: the title in small capitals above a card holding the content.
ColumnLayout {
    id: section

    property string title
    default property alias content: card.content

    spacing: 8

    Text {
        text: section.title.toUpperCase()
        font.family: Theme.typography.caption.family
        font.pixelSize: Theme.typography.caption.pixelSize
        font.letterSpacing: 0.6
        color: Theme.colors.secondaryText
    }
    Card {
        id: card
        Layout.fillWidth: true
        padding: 12
    }
}
