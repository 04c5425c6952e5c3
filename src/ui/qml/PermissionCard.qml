import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// One permission: its symbol on an accent tile, title and detail, and its status: granted (a
// check), an action button, or a note that the system handles it.
RowLayout {
    id: card

    property string icon
    property string title
    property string detail
    property bool granted: false
    /// The action button's title; empty when the system asks by itself.
    property string actionTitle
    /// What the status says when there is no action ("Automatic").
    property string systemNote

    signal action()

    spacing: 12

    Rectangle {
        Layout.preferredWidth: 38
        Layout.preferredHeight: 38
        radius: 10
        antialiasing: true
        color: Theme.withAlpha(Theme.accent, 0.14)
        Symbol {
            anchors.centerIn: parent
            name: card.icon
            size: 16
            weight: Font.Medium
            color: Theme.accent
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Text {
            text: card.title
            font: Theme.typography.title
            color: Theme.colors.primaryText
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: card.detail
            font: Theme.typography.caption
            color: Theme.colors.secondaryText
        }
    }
    Item {
        Layout.leftMargin: 8 - card.spacing
        implicitWidth: card.granted ? check.width : card.actionTitle !== "" ? button.implicitWidth : note.implicitWidth
        implicitHeight: card.granted ? check.height : card.actionTitle !== "" ? button.implicitHeight : note.implicitHeight

        Symbol {
            id: check
            visible: card.granted
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            size: 18
            color: Theme.colors.connected
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Granted")
        }
        SecondaryButton {
            id: button
            visible: !card.granted && card.actionTitle !== ""
            text: card.actionTitle
            onClicked: card.action()
        }
        Text {
            id: note
            visible: !card.granted && card.actionTitle === ""
            anchors.verticalCenter: parent.verticalCenter
            text: card.systemNote
            font: Theme.typography.caption
            color: Theme.colors.tertiaryText
        }
    }
}
