import QtQuick
import Quillmark.Ui

// A row of key caps, one per entry of `keys`, in order.
Row {
    id: keycaps

    property var keys: []

    spacing: 4

    Repeater {
        model: keycaps.keys
        Rectangle {
            required property string modelData
            implicitWidth: label.implicitWidth + 16
            implicitHeight: label.implicitHeight + 6
            radius: 6
            antialiasing: true
            color: Theme.faded(Theme.colors.quaternaryFill, 0.6)
            border.width: 1
            border.color: Theme.colors.hairline
            Text {
                id: label
                anchors.centerIn: parent
                text: parent.modelData
                font: Theme.typography.captionSemibold
                color: Theme.colors.primaryText
            }
        }
    }
}
