import QtQuick
import Quillmark.Ui

// Content padded by `padding` over a rounded, lightly filled card with a hairline border. The
// content (one item) takes the card's inner width.
Rectangle {
    id: card

    property real padding: 12
    default property alias content: holder.data

    radius: 14
    antialiasing: true
    color: Theme.faded(Theme.colors.windowBackground, 0.4)
    border.width: 1
    border.color: Theme.colors.hairline
    implicitWidth: (holder.children.length ? holder.children[0].implicitWidth : 0) + 2 * padding
    implicitHeight: (holder.children.length ? holder.children[0].implicitHeight : 0) + 2 * padding

    Item {
        id: holder
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        height: card.height - 2 * card.padding
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = Qt.binding(() => holder.width)
        }
    }
}
