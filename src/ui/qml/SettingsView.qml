import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmark.Ui

// The settings sheet: plan and credit, audio devices, appearance, hands-free listening, typing
// format, screen visibility, permissions, the shortcut, and starting with the desktop. Every
// choice applies at once.
FocusScope {
    id: settings

    signal done()

    implicitWidth: 360
    implicitHeight: 520
    focus: true

    readonly property var billing: AppState.billing
    readonly property bool subscribed: ViewRules.isSubscribed(billing)

    // Shown: the permissions and devices are read afresh; a stored device that is gone is reset.
    onVisibleChanged: refresh()
    Component.onCompleted: refresh()
    function refresh() {
        if (!visible)
            return
        AppState.permissions.check()
        AppState.devices.refresh(true)
        AppState.loginStart.refresh()
        forceActiveFocus()
    }

    Keys.onReturnPressed: settings.done()
    Keys.onEnterPressed: settings.done()

    VisualEffectView {
        anchors.fill: parent
        material: "popover"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Text {
                text: qsTr("Settings")
                font: Theme.typography.title
                color: Theme.colors.primaryText
            }
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "doneButton"
                text: qsTr("Done")
                onClicked: settings.done()
            }
        }
        Rule {
            Layout.fillWidth: true
            opacity: 0.6
        }

        Flickable {
            id: scroller
            objectName: "settingsScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: sections
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 24

                SettingsSection {
                    title: qsTr("Plan & Credit")
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                objectName: "creditText"
                                text: ViewRules.creditText(settings.billing)
                                font: Theme.typography.title
                                color: Theme.colors.primaryText
                                Layout.alignment: Qt.AlignBaseline
                            }
                            Text {
                                text: qsTr("credit")
                                font: Theme.typography.caption
                                color: Theme.colors.secondaryText
                                Layout.alignment: Qt.AlignBaseline
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "planLabel"
                                text: ViewRules.planLabel(settings.billing)
                                font: Theme.typography.caption
                                color: settings.subscribed ? Theme.colors.connected : Theme.colors.secondaryText
                                Layout.alignment: Qt.AlignBaseline
                            }
                        }
                        Text {
                            visible: !settings.subscribed
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("New accounts get $2 free. After that, subscribe for $29/month to keep going — it adds $29 credit monthly and unlocks top-ups.")
                            font: Theme.typography.caption
                            color: Theme.colors.tertiaryText
                        }
                        Row {
                            spacing: 8
                            Repeater {
                                model: ViewRules.billingLinks(settings.billing)
                                SecondaryButton {
                                    required property var modelData
                                    text: modelData.title
                                    onClicked: Qt.openUrlExternally(modelData.url)
                                }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Manage your plan and payment on the web.")
                            font: Theme.typography.caption
                            color: Theme.colors.tertiaryText
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Audio")
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 12
                        DeviceRow {
                            Layout.fillWidth: true
                            symbol: "mic.fill"
                            label: qsTr("Microphone")
                            devices: AppState.devices.inputDevices
                            uid: AppState.devices.inputUid
                            onPicked: uid => AppState.devices.inputUid = uid
                        }
                        DeviceRow {
                            Layout.fillWidth: true
                            symbol: "speaker.wave.2.fill"
                            label: qsTr("Speaker")
                            devices: AppState.devices.outputDevices
                            uid: AppState.devices.outputUid
                            onPicked: uid => AppState.devices.outputUid = uid
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Changes apply the next time Quillmark listens or speaks.")
                            font: Theme.typography.caption
                            color: Theme.colors.tertiaryText
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Appearance")
                    Layout.fillWidth: true
                    // The picker under the text, as in Dictation: beside it, it squeezes the
                    // subtitle into a narrow column.
                    ColumnLayout {
                        spacing: 8
                        SettingsRow {
                            Layout.fillWidth: true
                            title: qsTr("Theme")
                            subtitle: qsTr("Match the system appearance, or force light or dark.")
                            systemImage: "circle.lefthalf.filled"
                        }
                        SegmentedPicker {
                            objectName: "themePicker"
                            accessibleName: qsTr("Theme")
                            labels: [qsTr("System"), qsTr("Light"), qsTr("Dark")]
                            values: [Theme.themePreferences.system, Theme.themePreferences.light, Theme.themePreferences.dark]
                            value: AppState.themePreference
                            onPicked: value => AppState.themePreference = value
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Voice")
                    Layout.fillWidth: true
                    SettingsRow {
                        title: qsTr("Hands-free listening")
                        subtitle: qsTr("Starts the mic automatically and sends your turn after a few seconds of quiet. On by default.")
                        systemImage: "mic"
                        ToggleSwitch {
                            Accessible.name: qsTr("Hands-free listening")
                            checked: AppState.autoListen
                            onToggled: AppState.autoListen = checked
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Dictation")
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 8
                        RowLayout {
                            spacing: 12
                            Item {
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 14
                                Symbol {
                                    anchors.centerIn: parent
                                    name: "text.alignleft"
                                    size: 14
                                    color: Theme.accent
                                }
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Text {
                                    text: qsTr("Format")
                                    font: Theme.typography.body
                                    color: Theme.colors.primaryText
                                }
                                Text {
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    text: qsTr("How curated text is typed into the focused app.")
                                    font: Theme.typography.caption
                                    color: Theme.colors.secondaryText
                                }
                            }
                        }
                        SegmentedPicker {
                            objectName: "formatPicker"
                            accessibleName: qsTr("Format")
                            labels: [qsTr("Plain text"), qsTr("Markdown")]
                            values: [Theme.typeFormats.plaintext, Theme.typeFormats.markdown]
                            value: AppState.format
                            onPicked: value => AppState.format = value
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Screen visibility")
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 8
                        SettingsRow {
                            Layout.fillWidth: true
                            title: qsTr("Let your agent see your screen")
                            subtitle: qsTr("Sends a screenshot with each turn so your agent understands what you're working on. Off by default.")
                            systemImage: "eye"
                            ToggleSwitch {
                                Accessible.name: qsTr("Let your agent see your screen")
                                checked: AppState.screenVisionEnabled
                                onToggled: AppState.screenVisionEnabled = checked
                            }
                        }
                        RowLayout {
                            objectName: "screenWarning"
                            visible: AppState.screenVisionEnabled && !AppState.permissions.screenCaptureGranted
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
                                text: qsTr("Screen Recording permission is required.")
                                font: Theme.typography.caption
                                color: Theme.colors.secondaryText
                            }
                            SecondaryButton {
                                text: qsTr("Grant")
                                onClicked: AppState.permissions.requestScreenCapture()
                            }
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Permissions")
                    Layout.fillWidth: true
                    SettingsRow {
                        title: qsTr("Accessibility")
                        subtitle: AppState.permissions.accessibilityGranted
                                  ? qsTr("Granted — Quillmark can type into other apps.")
                                  : qsTr("Required to type dictated text into other apps.")
                        systemImage: "accessibility"
                        Item {
                            implicitWidth: AppState.permissions.accessibilityGranted ? 16 : grant.implicitWidth
                            implicitHeight: AppState.permissions.accessibilityGranted ? 16 : grant.implicitHeight
                            Symbol {
                                visible: AppState.permissions.accessibilityGranted
                                name: "checkmark.circle.fill"
                                size: 16
                                color: Theme.colors.connected
                                Accessible.role: Accessible.StaticText
                                Accessible.name: qsTr("Granted")
                            }
                            SecondaryButton {
                                id: grant
                                visible: !AppState.permissions.accessibilityGranted
                                text: qsTr("Grant")
                                onClicked: AppState.permissions.requestAccessibility()
                            }
                        }
                    }
                }

                SettingsSection {
                    title: qsTr("Push to talk")
                    Layout.fillWidth: true
                    ShortcutRow {
                        Layout.fillWidth: true
                    }
                }

                SettingsSection {
                    title: qsTr("Desktop")
                    Layout.fillWidth: true
                    ColumnLayout {
                        spacing: 12
                        SettingsRow {
                            Layout.fillWidth: true
                            title: qsTr("Start at login")
                            subtitle: qsTr("Starts Quillmark in the background when you log in. Off by default.")
                            systemImage: "gearshape"
                            ToggleSwitch {
                                objectName: "loginStartSwitch"
                                Accessible.name: qsTr("Start at login")
                                checked: AppState.loginStart.enabled
                                onToggled: AppState.loginStart.enabled = checked
                            }
                        }
                        Text {
                            objectName: "loginStartError"
                            visible: AppState.loginStart.errorText !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: AppState.loginStart.errorText
                            font: Theme.typography.caption
                            color: Theme.colors.warning
                        }
                        // Only where the desktop's own keyboard settings take a binding from us.
                        SettingsRow {
                            objectName: "desktopShortcutRow"
                            visible: AppState.desktopShortcut.available
                            Layout.fillWidth: true
                            title: qsTr("Use a desktop shortcut")
                            subtitle: AppState.desktopShortcut.boundAccelerator !== ""
                                      ? qsTr("Added to the desktop's keyboard settings.")
                                      : qsTr("Adds the shortcut to the desktop's keyboard settings, running quillmark --toggle.")
                            systemImage: "keyboard"
                            SecondaryButton {
                                text: AppState.desktopShortcut.boundAccelerator !== "" ? qsTr("Update") : qsTr("Add")
                                onClicked: AppState.desktopShortcut.bind(AppState.hotkeyText)
                            }
                        }
                        Text {
                            objectName: "desktopShortcutError"
                            visible: AppState.desktopShortcut.available && AppState.desktopShortcut.errorText !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: AppState.desktopShortcut.errorText
                            font: Theme.typography.caption
                            color: Theme.colors.warning
                        }
                    }
                }
            }
        }
    }
}
