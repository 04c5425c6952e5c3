import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// A device choice: symbol, label and a pop-up of "System Default" and the devices.
RowLayout {
    id: row

    property string symbol
    property string label
    property var devices: []
    property string uid
    property real iconSize: 12
    property real iconColumn: 18
    property color iconColor: Theme.colors.secondaryText
    property real pickerWidth: 180

    signal picked(string uid)

    spacing: 8

    Item {
        Layout.preferredWidth: row.iconColumn
        Layout.preferredHeight: row.iconSize
        Symbol {
            anchors.centerIn: parent
            name: row.symbol
            size: row.iconSize
            color: row.iconColor
        }
    }
    Text {
        text: row.label
        font: Theme.typography.body
        color: Theme.colors.primaryText
    }
    Item { Layout.fillWidth: true }
    DevicePicker {
        Layout.maximumWidth: row.pickerWidth
        maximumWidth: row.pickerWidth
        devices: row.devices
        uid: row.uid
        Accessible.name: row.label
        onPicked: uid => row.picked(uid)
    }
}
