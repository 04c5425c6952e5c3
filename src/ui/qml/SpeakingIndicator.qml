import QtQuick
import QtQuick.Window
import Quillmark.Ui

// "Speaking…" with a speaker symbol, pulsing while the assistant speaks in a shown window. The
// pulse drives the content's own opacity: the item's opacity is its owner's to fade.
Item {
    id: indicator

    /// AppState.isSpeaking
    property bool speaking: false
    readonly property bool pulsing: pulse.running

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        opacity: 0.55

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
            id: pulse
            running: indicator.speaking && indicator.Window.visibility !== Window.Hidden
            loops: Animation.Infinite
            NumberAnimation { from: 0.55; to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.0; to: 0.55; duration: 700; easing.type: Easing.InOutQuad }
        }
    }
}
