import QtQuick
import Quillmark.Ui

// Theme.motion.spring: a spring, drawn as an eased animation of its response time that overshoots.
NumberAnimation {
    duration: Theme.motion.spring
    easing.type: Easing.OutBack
    easing.overshoot: Theme.motion.springOvershoot
}
