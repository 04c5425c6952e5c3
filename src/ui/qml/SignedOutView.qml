import QtQuick
import QtQuick.Layouts
import Quillmark.Orb
import Quillmark.Ui

// The sign-in screen: a still orb, the tagline and the Google button.
Item {
    id: signedOut

    onVisibleChanged: {
        if (visible)
            AppState.playSignInIntroIfNeeded()
    }
    Component.onCompleted: {
        if (visible)
            AppState.playSignInIntroIfNeeded()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 24

        Item { Layout.fillHeight: true }

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: cardColumn.implicitHeight + 48

            VisualEffectView {
                anchors.fill: parent
                radius: 20
                antialiasing: true
                material: "ultraThin"
                border.width: 1
                border.color: Theme.colors.hairline
            }
            ColumnLayout {
                id: cardColumn
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 16

                OrbView {
                    objectName: "signedOutOrb"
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
                        text: qsTr("Talk it through. It types the answer.")
                        font: Theme.typography.title
                        color: Theme.colors.primaryText
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr("Speak a task out loud — your assistant reasons it through and types the result into whatever app you're in. Far more than dictation.")
                        font: Theme.typography.caption
                        color: Theme.colors.secondaryText
                    }
                }
                GoogleSignInButton {
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    onClicked: AppState.signIn()
                }
            }
        }

        Item { Layout.fillHeight: true }

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            objectName: "signedOutStatus"
            horizontalAlignment: Text.AlignHCenter
            text: AppState.statusText
            font: Theme.typography.caption
            color: Theme.colors.tertiaryText
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }
}
