import QtQuick
import QtQuick.Window
import Quillmark.Ui

// An 8×8 dot in the connection's colour; while connecting a ring keeps growing out of it.
Item {
    id: dot

    /// AppState.connection
    property var connection

    readonly property color stateColor: Theme.colors[ViewRules.connectionColor(connection)]
    readonly property bool pulsing: ViewRules.connectionPulses(connection)
    /// The ring grows only while connecting in a shown window.
    readonly property bool animating: pulse.running

    implicitWidth: 8
    implicitHeight: 8

    Accessible.role: Accessible.StaticText
    Accessible.name: ViewRules.connectionLabel(connection)

    Glow {
        anchors.centerIn: parent
        diameter: 8
        blur: 3
        color: Theme.withAlpha(dot.stateColor, 0.6)
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        antialiasing: true
        color: dot.stateColor
        Behavior on color { ColorAnimation { duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing } }
    }
    Rectangle {
        id: ring
        anchors.fill: parent
        radius: 4
        antialiasing: true
        color: "transparent"
        border.width: 2
        border.color: dot.stateColor
        opacity: 0.6
        scale: 1.0

        ParallelAnimation {
            id: pulse
            running: dot.pulsing && dot.visible && dot.Window.visibility !== Window.Hidden
            loops: Animation.Infinite
            NumberAnimation { target: ring; property: "scale"; from: 1.0; to: 2.1; duration: 1100; easing.type: Easing.OutQuad }
            NumberAnimation { target: ring; property: "opacity"; from: 0.6; to: 0; duration: 1100; easing.type: Easing.OutQuad }
            onStopped: settle.start()
        }
        ParallelAnimation {
            id: settle
            NumberAnimation { target: ring; property: "scale"; to: 1.0; duration: Theme.motion.smooth }
            NumberAnimation { target: ring; property: "opacity"; to: 0.6; duration: Theme.motion.smooth }
        }
    }
}
