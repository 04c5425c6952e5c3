import QtQuick
import QtQuick.Shapes

// The orb drawn by Qt Quick alone: shown at once, before the page has loaded, and whenever the
// page cannot be shown. Its colours follow the page's looks.
Item {
    id: still

    property real energy: 0
    property real speaking: 0
    property real activity: 0
    property bool dark: true

    readonly property real radius: Math.min(width, height) / 2
    readonly property color lit: dark ? "#5662a0" : "#ecf0ff"
    readonly property color body: dark ? "#1e2248" : "#b2bcec"
    readonly property color rim: dark ? "#0a0b1a" : "#707cbe"
    readonly property color userGlow: dark ? "#48c4ff" : "#008ce6"
    readonly property color agentGlow: dark ? "#b070ff" : "#8448e6"
    readonly property color ring: dark ? "#ffc478" : "#ec8c28"
    readonly property color glow: Qt.rgba(userGlow.r + (agentGlow.r - userGlow.r) * speaking,
                                          userGlow.g + (agentGlow.g - userGlow.g) * speaking,
                                          userGlow.b + (agentGlow.b - userGlow.b) * speaking, 1)

    function withAlpha(colour, alpha) {
        return Qt.rgba(colour.r, colour.g, colour.b, alpha)
    }

    component Disc: Shape {
        id: disc
        property alias gradient: path.fillGradient
        anchors.fill: parent
        ShapePath {
            id: path
            strokeColor: "transparent"
            PathAngleArc {
                centerX: still.width / 2
                centerY: still.height / 2
                radiusX: still.radius
                radiusY: still.radius
                startAngle: 0
                sweepAngle: 360
            }
        }
    }

    Disc {
        gradient: RadialGradient {
            centerX: still.width / 2
            centerY: still.height / 2
            centerRadius: still.radius
            focalX: still.width / 2 - still.radius * 0.35
            focalY: still.height / 2 - still.radius * 0.4
            focalRadius: still.radius * 0.05
            GradientStop { position: 0; color: still.lit }
            GradientStop { position: 0.55; color: still.body }
            GradientStop { position: 1; color: still.rim }
        }
    }

    Disc {
        gradient: RadialGradient {
            centerX: still.width / 2
            centerY: still.height / 2
            centerRadius: still.radius * (0.5 + 0.5 * still.energy)
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: still.withAlpha(still.glow, 0.35 + 0.6 * still.energy) }
            GradientStop { position: 0.6; color: still.withAlpha(still.glow, 0.12 + 0.3 * still.energy) }
            GradientStop { position: 1; color: still.withAlpha(still.glow, 0) }
        }
    }

    Disc {
        visible: still.activity > 0.001
        gradient: RadialGradient {
            centerX: still.width / 2
            centerY: still.height / 2
            centerRadius: still.radius
            focalX: centerX
            focalY: centerY
            focalRadius: still.radius * 0.7
            GradientStop { position: 0; color: still.withAlpha(still.ring, 0) }
            GradientStop { position: 0.8; color: still.withAlpha(still.ring, 0.5 * still.activity) }
            GradientStop { position: 1; color: still.withAlpha(still.ring, 0.15 * still.activity) }
        }
    }

    Disc {
        gradient: RadialGradient {
            centerX: still.width / 2 - still.radius * 0.38
            centerY: still.height / 2 - still.radius * 0.45
            centerRadius: still.radius * 0.5
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, still.dark ? 0.22 : 0.55) }
            GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
}
