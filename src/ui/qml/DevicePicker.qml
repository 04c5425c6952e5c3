import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// A pop-up choice of "System Default" and the given devices ({uid, name}); `uid` is the chosen
// device's persistent id, empty for the system default. `picked(uid)` reports a user's choice.
ComboBox {
    id: picker

    property var devices: []
    property string uid
    property real maximumWidth: 180

    signal picked(string uid)

    readonly property var entries: [{ uid: "", name: qsTr("System Default") }].concat(devices || [])

    model: entries
    textRole: "name"
    valueRole: "uid"
    currentIndex: Math.max(0, entries.findIndex(entry => entry.uid === uid))
    onActivated: index => picker.picked(entries[index].uid)

    implicitWidth: Math.min(maximumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 24
    leftPadding: 10
    rightPadding: 24
    font: Theme.typography.caption

    contentItem: Text {
        text: picker.displayText
        font: picker.font
        color: Theme.colors.primaryText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
    indicator: Symbol {
        x: picker.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: 9
        weight: Font.DemiBold
        rotation: 90
        color: Theme.colors.secondaryText
    }
    background: Rectangle {
        radius: 6
        antialiasing: true
        color: Theme.colors.controlBackground
        border.width: 1
        border.color: Theme.colors.hairline
    }
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: picker.highlightedIndex === index
        contentItem: Text {
            text: modelData.name
            font: picker.font
            color: highlighted ? "white" : Theme.colors.primaryText
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: highlighted ? Theme.accent : "transparent"
            radius: 4
        }
    }
    popup: Popup {
        y: picker.height + 2
        width: Math.max(picker.width, 200)
        padding: 4
        implicitHeight: contentItem.implicitHeight + 8
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: picker.popup.visible ? picker.delegateModel : null
        }
        background: Rectangle {
            radius: 8
            color: Theme.colors.popoverMaterial
            border.width: 1
            border.color: Theme.colors.hairline
        }
    }
}
