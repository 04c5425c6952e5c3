import QtQuick
import Quillmark.Ui

// Theme.motion.level: a spring, drawn as an eased animation of its response time that overshoots.
NumberAnimation {
    duration: Theme.motion.level
    easing.type: Easing.OutBack
    easing.overshoot: Theme.motion.levelOvershoot
}
