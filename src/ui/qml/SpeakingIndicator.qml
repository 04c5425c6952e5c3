import QtQuick
import Quillmark.Ui

// "Speaking…" with a speaker symbol, pulsing while shown.
Row {
    id: indicator

    spacing: 4
    opacity: 0.55

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: "speaker.wave.2.fill"
        size: 11
        color: Theme.accent
    }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Speaking…")
        font: Theme.typography.captionEmphasis
        color: Theme.accent
    }

    SequentialAnimation on opacity {
        running: indicator.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0.55; to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.0; to: 0.55; duration: 700; easing.type: Easing.InOutQuad }
    }
}
