import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// A quiet action: text on a faint capsule with a hairline border; red when destructive.
Button {
    id: button

    property bool destructive: false

    padding: 0
    topPadding: 8
    bottomPadding: 8
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    opacity: down ? 0.7 : 1.0
    Behavior on opacity { MotionQuick {} }

    Accessible.name: text

    contentItem: Text {
        text: button.text
        font: Theme.typography.bodyMedium
        color: button.destructive ? Theme.colors.failed : Theme.colors.primaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitHeight: 30
        radius: height / 2
        antialiasing: true
        color: Theme.faded(Theme.colors.quaternaryFill, 0.5)
        border.width: 1
        border.color: Theme.colors.hairline
    }
}
