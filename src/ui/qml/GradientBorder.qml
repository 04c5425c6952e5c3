import QtQuick
import QtQuick.Shapes
import Quillmark.Ui

// A 1-wide border inside a rounded rectangle, drawn with a diagonal gradient through three
// colours from the top-left to the bottom-right corner.
Shape {
    id: border

    property real cornerRadius: 20
    property color startColor
    property color middleColor
    property color endColor

    antialiasing: true

    function roundedRect(x, y, w, h, r) {
        return "M" + (x + r) + " " + y + " H" + (x + w - r) + " A" + r + " " + r + " 0 0 1 " + (x + w)
                + " " + (y + r) + " V" + (y + h - r) + " A" + r + " " + r + " 0 0 1 " + (x + w - r)
                + " " + (y + h) + " H" + (x + r) + " A" + r + " " + r + " 0 0 1 " + x + " "
                + (y + h - r) + " V" + (y + r) + " A" + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z"
    }

    ShapePath {
        strokeColor: "transparent"
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: border.width
            y2: border.height
            GradientStop { position: 0; color: border.startColor }
            GradientStop { position: 0.5; color: border.middleColor }
            GradientStop { position: 1; color: border.endColor }
        }
        PathSvg {
            path: border.width > 2 && border.height > 2
                  ? border.roundedRect(0, 0, border.width, border.height, border.cornerRadius)
                    + " " + border.roundedRect(1, 1, border.width - 2, border.height - 2,
                                               Math.max(0, border.cornerRadius - 1))
                  : ""
        }
    }
}
