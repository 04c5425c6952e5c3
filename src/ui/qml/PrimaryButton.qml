import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// The prominent action: white text on an accent capsule, as wide as it is allowed to be.
Button {
    id: button

    padding: 0
    topPadding: 10
    bottomPadding: 10
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    opacity: down ? 0.82 : 1.0
    scale: down ? 0.98 : 1.0
    Behavior on opacity { MotionQuick {} }
    Behavior on scale { MotionQuick {} }

    Accessible.name: text

    contentItem: Text {
        text: button.text
        font: Theme.typography.bodySemibold
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        antialiasing: true
        color: Theme.accent
    }
}
