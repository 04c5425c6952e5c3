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

        function test_theFormatPickerWritesTheTypingFormat() {
            const picker = segment("formatPicker", "Markdown")
            picker.picked(picker.values[1])
            compare(AppState.format, Theme.typeFormats.markdown)
            picker.picked(picker.values[0])
            compare(AppState.format, Theme.typeFormats.plaintext)
        }
    }
}
