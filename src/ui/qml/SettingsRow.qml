import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// A settings line: an optional symbol, the title with an optional subtitle, and the trailing
// control (the row's child).
RowLayout {
    id: row

    property string title
    property string subtitle
    property string systemImage
    default property alias trailing: trailingHolder.data

    spacing: 12

    Item {
        visible: row.systemImage !== ""
        Layout.preferredWidth: 22
        Layout.preferredHeight: 14
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        Symbol {
            anchors.centerIn: parent
            name: row.systemImage
            size: 14
            color: Theme.accent
        }
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        Text {
            text: row.title
            font: Theme.typography.body
            color: Theme.colors.primaryText
            Layout.fillWidth: true
        }
        Text {
            visible: row.subtitle !== ""
            text: row.subtitle
            font: Theme.typography.caption
            color: Theme.colors.secondaryText
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
    Item {
        id: trailingHolder
        Layout.leftMargin: 12 - row.spacing
        implicitWidth: children.length ? children[0].implicitWidth : 0
        implicitHeight: children.length ? children[0].implicitHeight : 0
    }
}
