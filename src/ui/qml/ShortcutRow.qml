import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// The hot key that toggles listening: its keys, a button that records the next combination
// pressed (Esc cancels), and what stands in the way of a combination, if anything.
ColumnLayout {
    id: shortcut

    property bool recording: false
    // Why the last recorded combination did not become the shortcut; empty when it did.
    property string answer: ""

    function startRecording() {
        answer = ""
        recording = true
        catcher.forceActiveFocus()
    }

    function stopRecording() {
        recording = false
        catcher.focus = false
    }

    // A key pressed while recording: a whole combination ends the recording.
    function record(key, modifiers) {
        const binding = ViewRules.recordedShortcut(key, modifiers)
        if (binding === "")
            return
        stopRecording()
        answer = AppState.setHotkey(binding)
    }

    spacing: 8

    SettingsRow {
        Layout.fillWidth: true
        title: qsTr("Toggle listening")
        subtitle: shortcut.recording ? qsTr("Press the new shortcut. Esc cancels.")
                                     : qsTr("Works system-wide, even when Quillmark isn't focused.")
        systemImage: "keyboard"
        KeycapView {
            objectName: "shortcutKeys"
            visible: !shortcut.recording
            keys: ViewRules.keycaps(AppState.hotkeyText)
        }
    }

    SecondaryButton {
        objectName: "changeShortcut"
        // Under the title, past the row's symbol.
        Layout.leftMargin: 34
        text: shortcut.recording ? qsTr("Cancel") : qsTr("Change…")
        onClicked: shortcut.recording ? shortcut.stopRecording() : shortcut.startRecording()
    }

    Item {
        id: catcher
        objectName: "shortcutCatcher"
        // Every key goes to the recording, before any shortcut of the window takes it.
        Keys.onShortcutOverride: (event) => event.accepted = shortcut.recording
        Keys.onPressed: (event) => {
            if (!shortcut.recording)
                return
            event.accepted = true
            if (event.key === Qt.Key_Escape && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier)
                shortcut.stopRecording()
            else
                shortcut.record(event.key, event.modifiers)
        }
        onActiveFocusChanged: if (!activeFocus) shortcut.recording = false
    }

    // A sentence in the warning style.
    component WarningLine: RowLayout {
        id: line
        property string text
        visible: text !== ""
        Layout.fillWidth: true
        spacing: 8
        Symbol {
            name: "exclamationmark.triangle.fill"
            size: 10
            color: Theme.colors.warning
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: line.text
            font: Theme.typography.caption
            color: Theme.colors.secondaryText
        }
    }

    WarningLine {
        objectName: "shortcutConflict"
        Layout.leftMargin: 34
        text: AppState.hotkeyConflict
    }
    WarningLine {
        // The answer to the last recording, unless the conflict above says it already.
        objectName: "shortcutAnswer"
        Layout.leftMargin: 34
        text: shortcut.answer !== AppState.hotkeyConflict ? shortcut.answer : ""
    }
}
