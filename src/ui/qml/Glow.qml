import QtQuick
import QtQuick.Shapes
import Quillmark.Ui

// A filled circle of diameter `diameter` in `color`, its edge blurred over `blur` pixels on each
// side, drawn as a radial gradient. The item is the blurred circle's full square.
Item {
    id: glow

    property real diameter: 80
    property color color: "white"
    property real blur: 6

    readonly property real _outer: diameter / 2 + blur
    readonly property color _clear: Qt.rgba(color.r, color.g, color.b, 0)

    width: 2 * _outer
    height: 2 * _outer

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow._outer
                centerY: glow._outer
                centerRadius: glow._outer
                focalX: glow._outer
                focalY: glow._outer
                GradientStop { position: 0; color: glow.color }
                GradientStop { position: Math.max(0, (glow.diameter / 2 - glow.blur) / glow._outer); color: glow.color }
                GradientStop { position: 1; color: glow._clear }
            }
            PathAngleArc {
                centerX: glow._outer
                centerY: glow._outer
                radiusX: glow._outer
                radiusY: glow._outer
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
}
