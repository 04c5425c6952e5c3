import QtQuick
import Quillmark.Ui

// Theme.motion.quick as an animation of numbers.
NumberAnimation {
    duration: Theme.motion.quick
    easing.type: Theme.motion.quickEasing
}
