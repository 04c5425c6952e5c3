import QtQuick
import Quillmark.Ui

// A drawn shadow around a rounded shape of the same geometry: translucent rings spread over
// `blur` pixels outside the shape, fading outwards (there is no blur effect on every renderer).
// Nothing is drawn under the shape itself, so a translucent shape shows what is behind it, not
// its shadow. The offset stretches the outer rings towards its side, each by no more than its
// distance from the shape, and each ring but the first also covers the band inside it, so the
// rings neither reach inside the shape nor leave gaps.
Item {
    id: shadow

    property real cornerRadius: 0
    property color color: "black"
    property real blur: 4
    property real offsetX: 0
    property real offsetY: 0

    readonly property int _layers: 6
    readonly property real _band: Math.max(0.5, blur / _layers)

    Repeater {
        model: shadow._layers
        Rectangle {
            required property int index
            readonly property real spread: shadow._band * (index + 1)
            readonly property real reach: shadow._band * index
            readonly property real dx: Math.max(-reach, Math.min(reach, shadow.offsetX))
            readonly property real dy: Math.max(-reach, Math.min(reach, shadow.offsetY))
            x: -spread + Math.min(0, dx)
            y: -spread + Math.min(0, dy)
            width: shadow.width + 2 * spread + Math.abs(dx)
            height: shadow.height + 2 * spread + Math.abs(dy)
            radius: Math.max(0, shadow.cornerRadius + spread)
            antialiasing: true
            color: "transparent"
            border.width: index === 0 ? shadow._band : 2 * shadow._band
            border.color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                                  shadow.color.a * 0.6 * (1 - index / shadow._layers))
        }
    }
}
