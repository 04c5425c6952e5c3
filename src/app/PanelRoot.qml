import QtQuick
import Quillmark.Ui

// The panel window's content. The panel draws its own material at a slight translucency; under
// it lies the theme's background, opaque, unless a compositing manager blends the window with
// what is behind it.
Rectangle {
    id: root

    property bool translucent: false
    readonly property color background: Theme.colors.popoverMaterial

    color: translucent ? "transparent" : Qt.rgba(background.r, background.g, background.b, 1)

    MenuBarContentView {
        anchors.fill: parent
        showsWindowControls: false
    }
}
