import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 520

    Component {
        id: settingsComponent
        SettingsView { anchors.fill: parent }
    }

    TestCase {
        name: "Settings"
        when: windowShown

        property var settings: null

        function init() {
            settings = createTemporaryObject(settingsComponent, parent)
            verify(settings)
        }

        function segment(pickerName, label) {
            const picker = findChild(settings, pickerName)
            verify(picker)
            for (let i = 0; i < picker.labels.length; ++i) {
                if (picker.labels[i] === label)
                    return picker
            }
            fail("no segment " + label)
        }

        function test_theThemePickerForcesTheSchemeTheViewsDrawIn() {
            const picker = segment("themePicker", "Dark")
            picker.picked(picker.values[2])
            compare(AppState.themePreference, Theme.themePreferences.dark)
            verify(Theme.dark)
            picker.picked(picker.values[1])
            verify(!Theme.dark)
            compare(picker.value, Theme.themePreferences.light)
        }

        function findText(item, text) {
            if (item.text === text)
                return item
            const kids = item.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = findText(kids[i], text)
                if (found)
                    return found
            }
            return null
        }

        function test_theThemeSubtitleIsNotSqueezedByThePicker() {
            const picker = findChild(settings, "themePicker")
            const subtitle = findText(settings, "Match the system appearance, or force light or dark.")
            verify(subtitle)
            tryVerify(() => subtitle.width > settings.width / 2, 2000, "the subtitle is " + subtitle.width + " wide")
            verify(Math.abs(picker.width - picker.implicitWidth) < 1, "the picker is " + picker.width + " wide")
        }

        function test_startAtLoginWritesTheEntryAndReadsItBack() {
            const toggle = findChild(settings, "loginStartSwitch")
            verify(toggle)
            verify(!toggle.checked)
            // Below the fold of the sheet: switched as a click would.
            toggle.toggle()
            toggle.toggled()
            verify(AppState.loginStart.enabled)
            AppState.loginStart.refresh()
            verify(AppState.loginStart.enabled, "the entry is on disk")
            compare(findChild(settings, "loginStartError").visible, false)
            toggle.toggle()
            toggle.toggled()
            verify(!AppState.loginStart.enabled)
            AppState.loginStart.refresh()
            verify(!AppState.loginStart.enabled, "the entry is gone")
        }

        function test_theDesktopShortcutRowIsHiddenWhereTheDesktopOffersNothing() {
            compare(findChild(settings, "desktopShortcutRow").visible, false)
        }

        function test_theFormatPickerWritesTheTypingFormat() {
            const picker = segment("formatPicker", "Markdown")
            picker.picked(picker.values[1])
            compare(AppState.format, Theme.typeFormats.markdown)
            picker.picked(picker.values[0])
            compare(AppState.format, Theme.typeFormats.plaintext)
        }
    
        function shortcutRow() {
            const keys = findChild(settings, "shortcutKeys")
            verify(keys)
            return keys
        }

        function cleanup() {
            harness.setHotkeyTaken(false)
            AppState.setHotkey("Alt+Space")
        }

        function test_theShortcutRowShowsTheBindingAndWhoHoldsIt() {
            compare(shortcutRow().keys, ["Alt", "Space"])
            const conflict = findChild(settings, "shortcutConflict")
            verify(conflict)
            verify(!conflict.visible)

            harness.setHotkeyTaken(true)
            verify(conflict.visible)
            compare(conflict.text, "Alt+Space is used by another program — choose a shortcut in Settings")
            compare(AppState.statusText, "Alt+Space is used by another program — choose a shortcut in Settings")

            harness.setHotkeyTaken(false)
            verify(!conflict.visible)
        }

        function test_recordingACombinationMakesItTheShortcut() {
            const change = findChild(settings, "changeShortcut")
            change.clicked()
            compare(change.text, "Cancel")
            verify(!shortcutRow().visible, "the keys give way to the recording")

            // Modifiers alone are not a combination yet.
            keyPress(Qt.Key_Control, Qt.ControlModifier)
            keyPress(Qt.Key_Alt, Qt.ControlModifier | Qt.AltModifier)
            compare(change.text, "Cancel")
            keyClick(Qt.Key_K, Qt.ControlModifier | Qt.AltModifier)
            keyRelease(Qt.Key_Alt, Qt.ControlModifier)
            keyRelease(Qt.Key_Control)
            compare(AppState.hotkeyText, "Ctrl+Alt+K")
            compare(shortcutRow().keys, ["Ctrl", "Alt", "K"])
            compare(change.text, "Change…")
            verify(shortcutRow().visible)
            verify(!findChild(settings, "shortcutAnswer").visible)
        }

        function test_escCancelsAndAPlainKeyIsRefused() {
            const change = findChild(settings, "changeShortcut")
            change.clicked()
            keyClick(Qt.Key_Escape)
            compare(change.text, "Change…")
            compare(AppState.hotkeyText, "Alt+Space")
            verify(settings.visible, "Esc while recording does not close the settings")

            for (const key of [Qt.Key_K, Qt.Key_Space]) {
                change.clicked()
                keyClick(key, key === Qt.Key_Space ? Qt.ShiftModifier : Qt.NoModifier)
                compare(AppState.hotkeyText, "Alt+Space")
                const answer = findChild(settings, "shortcutAnswer")
                verify(answer.visible)
                compare(answer.text, "Hold Ctrl, Alt or Super with the key.")
            }
        }
    }
}
