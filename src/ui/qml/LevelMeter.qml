import QtQuick
import Quillmark.Ui

// A row of `bars` capsules whose heights show `level`; a flat row of dots when not `active`.
Item {
    id: meter

    property real level: 0
    property int bars: 13
    property bool active: false


    implicitWidth: row.implicitWidth
    implicitHeight: 22

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 3
        Repeater {
            model: meter.bars
            Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: ViewRules.levelMeterBarHeights(meter.level, meter.bars, meter.active)[index] ?? 3
                radius: 1.5
                antialiasing: true
                color: meter.active ? Theme.accent : Theme.colors.idle
                opacity: meter.active ? 1.0 : 0.5
                Behavior on height { MotionLevel {} }
            }
        }
    }
}
