import QtQuick
import QtQuick.Controls.Basic
import Quillmark.Ui

// A segmented choice: one capsule segment per entry of `labels`; `values` holds the value each
// segment stands for. `value` is the current one; `picked(value)` reports a user's choice.
Rectangle {
    id: picker

    property var labels: []
    property var values: []
    property var value
    property string accessibleName

    signal picked(var value)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 24
    radius: 7
    antialiasing: true
    color: Theme.faded(Theme.colors.quaternaryFill, 0.8)
    border.width: 1
    border.color: Theme.colors.hairline

    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 0
        Repeater {
            model: picker.labels
            AbstractButton {
                id: segment
                required property int index
                required property string modelData
                readonly property bool selected: picker.values[index] === picker.value
                implicitWidth: Math.max(54, label.implicitWidth + 20)
                implicitHeight: picker.height - 4
                checkable: true
                checked: selected
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                onClicked: picker.picked(picker.values[index])
                background: Rectangle {
                    radius: 5
                    antialiasing: true
                    color: segment.selected ? Theme.colors.controlBackground : "transparent"
                    border.width: segment.selected ? 1 : 0
                    border.color: Theme.colors.hairline
                    Behavior on color { ColorAnimation { duration: Theme.motion.quick } }
                }
                contentItem: Text {
                    id: label
                    text: segment.modelData
                    font: segment.selected ? Theme.typography.captionSemibold : Theme.typography.caption
                    color: Theme.colors.primaryText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
