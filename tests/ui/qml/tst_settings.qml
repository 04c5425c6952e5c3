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
    }
}
