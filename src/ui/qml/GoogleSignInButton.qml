import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// "Continue with Google" on a raised capsule as wide as it may be.
Button {
    id: button

    text: qsTr("Continue with Google")
    topPadding: 10
    bottomPadding: 10
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true

    Accessible.name: text

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 12
            GoogleGlyph {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: Theme.typography.bodySemibold
                color: Theme.colors.primaryText
            }
        }
    }
    background: Item {
        SoftShadow {
            anchors.fill: parent
            cornerRadius: height / 2
            offsetY: 2
            blur: button.hovered ? 7 : 4
            color: Qt.rgba(0, 0, 0, button.hovered ? 0.16 : 0.08)
            Behavior on blur { MotionQuick {} }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: Theme.colors.controlBackground
            border.width: 1
            border.color: Theme.colors.hairline
        }
    }
}
