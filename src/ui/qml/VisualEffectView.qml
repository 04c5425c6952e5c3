import QtQuick
import Quillmark.Ui

// A platform blur material, drawn as the theme's translucent fill for it: "popover", "regular"
// or "ultraThin". Never dims with the window.
Rectangle {
    property string material: "popover"

    color: material === "regular" ? Theme.colors.regularMaterial
         : material === "ultraThin" ? Theme.colors.ultraThinMaterial
         : Theme.colors.popoverMaterial
}
