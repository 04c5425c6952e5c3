import QtQuick
import Quillmark.Ui

// Theme.motion.smooth as an animation of numbers.
NumberAnimation {
    duration: Theme.motion.smooth
    easing.type: Theme.motion.smoothEasing
}
