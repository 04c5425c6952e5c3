import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// An on/off switch in the theme's colours.
Switch {
    id: toggle

    padding: 0
    implicitWidth: 36
    implicitHeight: 20

    indicator: Rectangle {
        width: 36
        height: 20
        radius: 10
        antialiasing: true
        color: toggle.checked ? Theme.accent : Theme.faded(Theme.colors.quaternaryFill, 2.0)
        border.width: 1
        border.color: Theme.colors.hairline
        Behavior on color { ColorAnimation { duration: Theme.motion.quick } }
        Rectangle {
            x: toggle.checked ? parent.width - width - 2 : 2
            y: 2
            width: 16
            height: 16
            radius: 8
            antialiasing: true
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.08)
            Behavior on x { MotionSpring {} }
        }
    }
    contentItem: Item {}
}
