import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quillmark.Ui

// A modal sheet over the panel: it slides down from the panel's top edge, centred, and dims what
// lies behind it. Its content is made from `content` the first time the sheet opens (a panel
// that starts never pays for sheets it has not opened) and kept from then on.
Popup {
    id: sheet

    property real sheetHeight: 520
    property Component content

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: parent ? (parent.width - width) / 2 : 0
    y: 0
    width: 360
    height: Math.min(sheetHeight, parent ? parent.height : sheetHeight)
    padding: 0

    enter: Transition {
        NumberAnimation { property: "y"; from: -sheet.height; to: 0; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
    }
    exit: Transition {
        NumberAnimation { property: "y"; from: 0; to: -sheet.height; duration: Theme.motion.smooth; easing.type: Theme.motion.smoothEasing }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.18)
    }

    background: Item {
        SoftShadow {
            anchors.fill: parent
            cornerRadius: 10
            blur: 16
            offsetY: 4
            color: Qt.rgba(0, 0, 0, 0.25)
        }
    }

    // The panel's Alt+Space, while the sheet holds the keyboard.
    Shortcut {
        sequence: AppState.hotkeyText
        context: Qt.WindowShortcut
        enabled: sheet.visible && !AppState.hotkeyHeld
        onActivated: AppState.toggleListening()
    }

    onAboutToShow: loader.active = true

    contentItem: Item {
        clip: true
        Loader {
            id: loader
            anchors.fill: parent
            active: false
            sourceComponent: sheet.content
        }
    }
}
