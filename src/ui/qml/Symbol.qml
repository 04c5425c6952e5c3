import QtQuick
import Quillmark.Ui

// One of the interface's symbols (`symbols/NAME.svg` in this module), `size` pixels square, in
// `color`, its strokes as heavy as `weight` (a `Font` weight).
SymbolItem {
    color: Theme.colors.primaryText
}
