import QtQuick
import Quillmark.Ui

// A 1-pixel hairline rule across its parent's width.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Theme.colors.hairline
}
