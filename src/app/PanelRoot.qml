import QtQuick
import Quillmark.Ui

// The panel window's content: the theme's background under the panel, opaque unless a
// compositing manager blends the window with what is behind it.
Rectangle {
    id: root

    property bool translucent: false
    readonly property color background: Theme.colors.popoverMaterial

    color: translucent ? Qt.rgba(background.r, background.g, background.b, 0.92)
                       : Qt.rgba(background.r, background.g, background.b, 1)

    MenuBarContentView {
        anchors.fill: parent
        showsWindowControls: false
    }
}
