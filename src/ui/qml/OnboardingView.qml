import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmark.Orb
import Quillmark.Ui

// The first-run sheet: the permissions step, then the devices step; "Start using Quillmark"
// finishes it.
FocusScope {
    id: onboarding

    /// 0: permissions, 1: devices.
    property int step: 0

    signal finished()

    implicitWidth: 360
    implicitHeight: 580

    VisualEffectView {
        anchors.fill: parent
        material: "popover"
    }

    component Hero: ColumnLayout {
        id: hero
        property string title
        property string subtitle
        spacing: 12
        Layout.fillWidth: true
        Layout.topMargin: 12

        OrbView {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 88
            Layout.preferredHeight: 88
            userLevel: 0
            agentLevel: 0.28
            activity: 0
            dark: true
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: hero.title
                font: Theme.typography.title2
                color: Theme.colors.primaryText
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: hero.subtitle
                font: Theme.typography.body
                color: Theme.colors.secondaryText
            }
        }
    }

    // Permissions.
    ColumnLayout {
        objectName: "permissionsStep"
        visible: onboarding.step === 0
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        // Shown again: screen capture is read afresh.
        onVisibleChanged: if (visible) AppState.permissions.check()
        Component.onCompleted: if (visible) AppState.permissions.check()

        Hero {
            title: qsTr("Welcome to Quillmark")
            subtitle: qsTr("Two quick permissions and you're ready to talk.")
        }
        ColumnLayout {
            spacing: 12
            Layout.fillWidth: true
            PermissionCard {
                Layout.fillWidth: true
                icon: "mic.fill"
                title: qsTr("Microphone")
                detail: qsTr("Hears you when you talk. Quillmark uses the default input device when you start listening.")
                systemNote: AppState.permissions.microphoneText
            }
            PermissionCard {
                Layout.fillWidth: true
                icon: "accessibility"
                title: qsTr("Accessibility")
                detail: qsTr("Lets Quillmark type dictated text into whatever app you're using.")
                granted: AppState.permissions.accessibilityGranted
                actionTitle: qsTr("Grant")
                onAction: AppState.permissions.requestAccessibility()
            }
            PermissionCard {
                Layout.fillWidth: true
                icon: "eye"
                title: qsTr("Screen visibility")
                detail: qsTr("Optional. Let your agent see your screen to understand what you're working on. You can turn this on later in Settings.")
                granted: AppState.permissions.screenCaptureGranted
                actionTitle: qsTr("Enable")
                onAction: AppState.permissions.requestScreenCapture()
            }
        }
        Item { Layout.fillHeight: true }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            PrimaryButton {
                objectName: "continueButton"
                Layout.fillWidth: true
                text: qsTr("Continue")
                onClicked: onboarding.step = 1
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("You can review permissions anytime in Settings.")
                font: Theme.typography.caption
                color: Theme.colors.tertiaryText
            }
        }
    }

    // Devices.
    ColumnLayout {
        objectName: "devicesStep"
        visible: onboarding.step === 1
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        onVisibleChanged: if (visible) AppState.devices.refresh(false)

        Hero {
            title: qsTr("Pick your mic & speaker")
            subtitle: qsTr("Choose where Quillmark listens and speaks. You can change these anytime in Settings.")
        }
        ColumnLayout {
            spacing: 12
            Layout.fillWidth: true
            Card {
                Layout.fillWidth: true
                padding: 16
                DeviceRow {
                    symbol: "mic.fill"
                    label: qsTr("Microphone")
                    iconSize: 14
                    iconColumn: 22
                    iconColor: Theme.accent
                    pickerWidth: 170
                    devices: AppState.devices.inputDevices
                    uid: AppState.devices.inputUid
                    onPicked: uid => AppState.devices.inputUid = uid
                }
            }
            Card {
                Layout.fillWidth: true
                padding: 16
                DeviceRow {
                    symbol: "speaker.wave.2.fill"
                    label: qsTr("Speaker")
                    iconSize: 14
                    iconColumn: 22
                    iconColor: Theme.accent
                    pickerWidth: 170
                    devices: AppState.devices.outputDevices
                    uid: AppState.devices.outputUid
                    onPicked: uid => AppState.devices.outputUid = uid
                }
            }
        }
        Item { Layout.fillHeight: true }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            PrimaryButton {
                objectName: "startButton"
                Layout.fillWidth: true
                text: qsTr("Start using Quillmark")
                onClicked: onboarding.finished()
            }
            AbstractButton {
                objectName: "backButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Back")
                Accessible.name: text
                onClicked: onboarding.step = 0
                contentItem: Text {
                    text: qsTr("Back")
                    font: Theme.typography.caption
                    color: Theme.colors.secondaryText
                }
            }
        }
    }
}
