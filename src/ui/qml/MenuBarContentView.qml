import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Quillmark.Orb
import Quillmark.Ui

// The whole content of the panel window: the header, then the conversation (signed in) or the
// sign-in screen; settings and onboarding open as sheets over it.
Item {
    id: panel

    /// The window draws its own title-bar buttons over the header's leading corner.
    property bool showsWindowControls: false
    property alias draft: composerField.text
    /// A sheet is shown (also while it slides in or out).
    readonly property alias settingsOpen: settingsSheet.visible
    readonly property alias onboardingOpen: onboardingSheet.visible

    implicitWidth: 360
    implicitHeight: 640

    function toggleListening() {
        AppState.toggleListening()
    }

    function submitDraft() {
        if (!ViewRules.canSend(draft))
            return
        AppState.sendText(ViewRules.trimmedDraft(draft))
        draft = ""
        composerField.focus = false
        panel.forceActiveFocus()
    }

    function signOut() {
        AppState.signOut()
    }

    function openSettings() {
        settingsSheet.open()
    }

    function presentOnboardingIfNeeded() {
        if (ViewRules.presentsOnboarding(AppState.isSignedIn, AppState.didOnboard))
            onboardingSheet.open()
    }

    // Onboarding closed without finishing (Escape) comes back the next time the panel shows.
    readonly property bool windowShown: panel.Window.visibility !== Window.Hidden
    onWindowShownChanged: {
        if (windowShown)
            presentOnboardingIfNeeded()
    }
    Component.onCompleted: presentOnboardingIfNeeded()
    Connections {
        target: AppState
        function onIsSignedInChanged() {
            if (AppState.isSignedIn)
                panel.presentOnboardingIfNeeded()
        }
    }

    // The panel's own Alt+Space: bound only while no global grab holds the key, so that a press
    // toggles once whichever of the two receives it. An open sheet binds it the same way.
    Shortcut {
        sequence: AppState.hotkeyText
        context: Qt.WindowShortcut
        enabled: !AppState.hotkeyHeld
        onActivated: panel.toggleListening()
    }

    VisualEffectView {
        anchors.fill: parent
        material: "popover"
        opacity: 0.94
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.leftMargin: ViewRules.headerLeadingPadding(panel.showsWindowControls)
            Layout.rightMargin: 16
            Layout.topMargin: ViewRules.headerTopPadding(panel.showsWindowControls)
            Layout.bottomMargin: 12
            spacing: 12

            Text {
                text: "Quillmark"
                font: Theme.typography.wordmark
                color: Theme.colors.primaryText
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8 - header.spacing
            }
            Row {
                spacing: 4
                ConnectionDot {
                    anchors.verticalCenter: parent.verticalCenter
                    connection: AppState.connection
                }
                Text {
                    objectName: "connectionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ViewRules.connectionLabel(AppState.connection)
                    font: Theme.typography.caption
                    color: Theme.colors.secondaryText
                }
            }
            AbstractButton {
                id: memoryButton
                implicitWidth: 26
                implicitHeight: 26
                hoverEnabled: true
                ToolTip.text: ViewRules.memoryTooltip()
                ToolTip.visible: hovered
                ToolTip.delay: 600
                Accessible.name: ViewRules.memoryTooltip()
                onClicked: Qt.openUrlExternally(ViewRules.websiteUrl())
                background: Rectangle {
                    radius: 13
                    antialiasing: true
                    color: Theme.colors.ultraThinMaterial
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.12)
                }
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: "brain"
                        size: 12
                        weight: Font.Medium
                        color: Theme.colors.secondaryText
                    }
                }
            }
        }
        Rule {
            Layout.fillWidth: true
            opacity: 0.6
        }

        // Signed in.
        ColumnLayout {
            id: signedIn
            visible: AppState.isSignedIn
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TranscriptView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 240
                Layout.maximumHeight: 460
                hotkeyText: AppState.hotkeyText
            }

            // Composer.
            Item {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 12
                implicitHeight: composerRow.implicitHeight + 16

                SoftShadow {
                    anchors.fill: parent
                    cornerRadius: 20
                    blur: 12
                    offsetY: 3
                    color: Theme.withAlpha(Theme.accent, 0.18)
                }
                VisualEffectView {
                    anchors.fill: parent
                    radius: 20
                    antialiasing: true
                    material: "ultraThin"
                }
                GradientBorder {
                    anchors.fill: parent
                    cornerRadius: 20
                    startColor: Qt.rgba(1, 1, 1, 0.5)
                    middleColor: Theme.colors.hairline
                    endColor: Qt.rgba(1, 1, 1, 0.35)
                }
                RowLayout {
                    id: composerRow
                    x: 12
                    y: 8
                    width: parent.width - 24
                    spacing: 8

                    // The field grows from one line to four, then scrolls.
                    ScrollView {
                        id: composerScroll
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBottom
                        Layout.preferredHeight: Math.min(composerField.implicitHeight,
                                                         4 * fontInfo.height + composerField.topPadding
                                                         + composerField.bottomPadding)
                        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    TextArea {
                        id: composerField
                        objectName: "composerField"
                        topPadding: 4
                        bottomPadding: 4
                        leftPadding: 4
                        rightPadding: 0
                        placeholderText: ViewRules.composerPlaceholder(AppState.hotkeyText)
                        placeholderTextColor: Theme.colors.tertiaryText
                        font: Theme.typography.body
                        color: Theme.colors.primaryText
                        selectionColor: Theme.withAlpha(Theme.accent, 0.35)
                        selectedTextColor: color
                        wrapMode: TextEdit.Wrap
                        background: null
                        Accessible.name: placeholderText

                        FontMetrics {
                            id: fontInfo
                            font: composerField.font
                        }

                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier)
                                event.accepted = false
                            else
                                panel.submitDraft()
                        }
                        Keys.onEnterPressed: event => panel.submitDraft()
                    }
                    }
                    AbstractButton {
                        id: sendButton
                        objectName: "sendButton"
                        readonly property bool canSend: ViewRules.canSend(panel.draft)
                        Layout.alignment: Qt.AlignBottom
                        implicitWidth: 28
                        implicitHeight: 28
                        enabled: canSend
                        hoverEnabled: true
                        ToolTip.text: qsTr("Send")
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        Accessible.name: qsTr("Send")
                        onClicked: panel.submitDraft()
                        background: Rectangle {
                            radius: 14
                            antialiasing: true
                            color: sendButton.canSend ? Theme.accent
                                                      : Theme.faded(Theme.colors.quaternaryFill, 0.5)
                        }
                        contentItem: Item {
                            Symbol {
                                anchors.centerIn: parent
                                name: "arrow.up"
                                size: 13
                                weight: Font.Bold
                                color: sendButton.canSend ? "white" : Theme.colors.tertiaryText
                            }
                        }
                    }
                }
            }

            // The bottom block.
            Rule {
                Layout.fillWidth: true
                opacity: 0.6
            }
            SpeakerWarning {
                visible: AppState.speakerSilent
                Layout.fillWidth: true
            }
            TalkPanel {
                Layout.fillWidth: true
                onToggle: panel.toggleListening()
            }
            Rule {
                Layout.fillWidth: true
                opacity: 0.4
            }

            // Footer.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8

                Symbol {
                    name: "person.crop.circle.fill"
                    size: 15
                    color: Theme.colors.secondaryText
                }
                Text {
                    objectName: "footerEmail"
                    Layout.fillWidth: true
                    text: ViewRules.footerEmail(AppState.userEmail)
                    font: Theme.typography.caption
                    color: Theme.colors.secondaryText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                IconButton {
                    objectName: "settingsButton"
                    symbol: "gearshape"
                    tooltip: qsTr("Settings")
                    onClicked: panel.openSettings()
                }
                IconButton {
                    objectName: "signOutButton"
                    symbol: "rectangle.portrait.and.arrow.right"
                    tooltip: qsTr("Sign out")
                    onClicked: panel.signOut()
                }
            }
        }

        // Signed out.
        SignedOutView {
            visible: !AppState.isSignedIn
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    Sheet {
        id: settingsSheet
        sheetHeight: 520
        content: Component {
            SettingsView {
                onDone: settingsSheet.close()
            }
        }
    }
    Sheet {
        id: onboardingSheet
        objectName: "onboardingSheet"
        sheetHeight: 580
        content: Component {
            OnboardingView {
                onFinished: {
                    AppState.finishOnboarding()
                    onboardingSheet.close()
                }
            }
        }
    }
}
