import QtQuick
import QtQuick.Shapes
import Quillmark.Ui

// One of the interface's symbols (see Symbols), `size` pixels square, in `color`.
Item {
    id: symbol

    property string name
    property real size: 16
    property color color: Theme.colors.primaryText
    property int weight: Font.Normal

    readonly property var _shape: Symbols.table[name] || ({})

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: symbol.size / 24
        transformOrigin: Item.TopLeft
        antialiasing: true
        smooth: true

        ShapePath {
            strokeColor: "transparent"
            fillColor: symbol._shape.fill ? symbol.color : "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: symbol._shape.fill || "" }
        }
        ShapePath {
            strokeColor: symbol._shape.stroke ? symbol.color : "transparent"
            strokeWidth: Symbols.strokeWidth(symbol.weight)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: symbol._shape.stroke || "" }
        }
    }
}
