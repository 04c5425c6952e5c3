import QtQuick
import Quillmark.Ui

// A drawn shadow behind a rounded shape of the same geometry: layered translucent outlines
// spread over `blur` pixels (there is no blur effect on every renderer).
Item {
    id: shadow

    property real cornerRadius: 0
    property color color: "black"
    property real blur: 4
    property real offsetX: 0
    property real offsetY: 0

    readonly property int _layers: 6

    Repeater {
        model: shadow._layers
        Rectangle {
            required property int index
            readonly property real spread: shadow.blur * (index / (shadow._layers - 1) - 0.35)
            x: shadow.offsetX - spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: Math.max(0, shadow.cornerRadius + spread)
            antialiasing: true
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                           shadow.color.a * 1.6 / shadow._layers)
        }
    }
}
