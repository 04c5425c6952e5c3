import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quillmark.Ui

// The microphone button: a level ring, a breathing glow, the disc and its symbol, 80×80.
Item {
    id: talk

    property bool isListening: false
    property real level: 0
    /// The key binding's text for the tooltip ("Alt+Space").
    property string binding

    signal clicked()

    readonly property bool hovering: mouse.containsMouse
    /// The glow breathes only while listening in a shown window: it is transparent otherwise.
    readonly property bool breathing: breathe.running

    implicitWidth: 80
    implicitHeight: 80

    Accessible.role: Accessible.Button
    Accessible.name: isListening ? qsTr("Stop listening") : qsTr("Start listening")
    Accessible.onPressAction: talk.clicked()

    ToolTip.text: ViewRules.talkTooltip(isListening, binding)
    ToolTip.visible: hovering
    ToolTip.delay: 600

    // 1. The level ring.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        color: "transparent"
        border.width: 6
        border.color: talk.isListening ? Theme.withAlpha(Theme.accent, 0.28) : "transparent"
        scale: ViewRules.talkRingScale(talk.level, talk.isListening)
        Behavior on scale { MotionLevel {} }
        Behavior on border.color { ColorAnimation { duration: Theme.motion.spring } }
    }

    // 2. The glow, breathing between 0.9 and 1.06 while listening in a shown window.
    Glow {
        id: glow
        anchors.centerIn: parent
        diameter: 80
        blur: 6
        color: talk.isListening ? Theme.withAlpha(Theme.accent, 0.16) : "transparent"
        scale: 0.9
        Behavior on color { ColorAnimation { duration: Theme.motion.spring } }
        SequentialAnimation on scale {
            id: breathe
            running: talk.isListening && talk.visible && talk.Window.visibility !== Window.Hidden
            loops: Animation.Infinite
            NumberAnimation { from: 0.9; to: 1.06; duration: 1600; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.06; to: 0.9; duration: 1600; easing.type: Easing.InOutQuad }
        }
    }

    // 3. The disc, with its drawn shadow.
    Item {
        id: discHolder
        anchors.centerIn: parent
        width: 58
        height: 58
        scale: talk.hovering ? 1.03 : 1.0
        Behavior on scale { MotionQuick {} }

        SoftShadow {
            anchors.fill: parent
            cornerRadius: 29
            offsetY: 2
            blur: talk.isListening ? 14 : 5
            color: talk.isListening ? Theme.withAlpha(Theme.accent, 0.45) : Qt.rgba(0, 0, 0, 0.12)
        }
        VisualEffectView {
            anchors.fill: parent
            radius: width / 2
            antialiasing: true
            material: "regular"
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            antialiasing: true
            color: talk.isListening ? Theme.accent : "transparent"
            border.width: 1
            border.color: talk.isListening ? Qt.rgba(1, 1, 1, 0.35) : Theme.colors.hairline
            Behavior on color { ColorAnimation { duration: Theme.motion.spring } }
        }
    }

    // 4. The symbol, swapped with a short cross-fade and scale.
    Symbol {
        anchors.centerIn: parent
        name: "mic.fill"
        size: 21
        weight: Font.Medium
        color: Theme.accent
        opacity: talk.isListening ? 0 : 1
        scale: talk.isListening ? 0.6 : 1
        Behavior on opacity { MotionQuick {} }
        Behavior on scale { MotionSpring {} }
    }
    Symbol {
        anchors.centerIn: parent
        name: "stop.fill"
        size: 18
        weight: Font.Medium
        color: "white"
        opacity: talk.isListening ? 1 : 0
        scale: talk.isListening ? 1 : 0.6
        Behavior on opacity { MotionQuick {} }
        Behavior on scale { MotionSpring {} }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: talk.clicked()
    }
}
