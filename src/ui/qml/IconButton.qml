import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// A symbol in a 28×28 circle that is only drawn while pressed. `tooltip` is also its accessible
// name.
Button {
    id: button

    property string symbol
    property string tooltip

    implicitWidth: 28
    implicitHeight: 28
    padding: 0
    hoverEnabled: true

    ToolTip.text: tooltip
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.delay: 600
    Accessible.name: tooltip

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 14
            weight: Font.Medium
            color: Theme.colors.secondaryText
        }
    }
    background: Rectangle {
        radius: width / 2
        antialiasing: true
        color: button.down ? Theme.faded(Theme.colors.quaternaryFill, 0.6) : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.motion.quick; easing.type: Theme.motion.quickEasing } }
    }
}
