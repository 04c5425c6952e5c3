import QtQuick
import QtQuick.Shapes
import Quillmark.Ui

// The four-colour "G" mark, drawn into its square.
Item {
    id: glyph

    readonly property real side: Math.min(width, height)
    readonly property real stroke: 0.19 * side
    readonly property real ring: (side - stroke) / 2
    readonly property real cx: width / 2
    readonly property real cy: height / 2

    implicitWidth: 18
    implicitHeight: 18

    component Arc: ShapePath {
        id: arc
        property real from
        property real to
        strokeWidth: glyph.stroke
        fillColor: "transparent"
        capStyle: ShapePath.FlatCap
        PathAngleArc {
            centerX: glyph.cx
            centerY: glyph.cy
            radiusX: glyph.ring
            radiusY: glyph.ring
            startAngle: arc.from
            sweepAngle: arc.to - arc.from
        }
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        Arc { from: -20; to: 70; strokeColor: Qt.rgba(0.20, 0.66, 0.33, 1) }
        Arc { from: 70; to: 160; strokeColor: Qt.rgba(0.98, 0.74, 0.02, 1) }
        Arc { from: 160; to: 250; strokeColor: Qt.rgba(0.92, 0.26, 0.21, 1) }
        Arc { from: 250; to: 340; strokeColor: Qt.rgba(0.26, 0.52, 0.96, 1) }
        ShapePath {
            strokeWidth: glyph.stroke
            strokeColor: Qt.rgba(0.26, 0.52, 0.96, 1)
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            startX: glyph.cx
            startY: glyph.cy
            PathLine { x: glyph.cx + glyph.ring + glyph.stroke / 2; y: glyph.cy }
        }
    }
}
