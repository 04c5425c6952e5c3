import QtQuick
import QtQuick.Layouts
import Quillmark.Ui

// The muted-speaker banner with its "Unmute" button.
Rectangle {
    id: warning

    color: Theme.withAlpha(Theme.colors.warning, 0.14)
    implicitHeight: row.implicitHeight + 16 + 1

    RowLayout {
        id: row
        x: 16
        y: 8
        width: parent.width - 32
        spacing: 8

        Symbol {
            name: "speaker.slash.fill"
            size: 13
            color: Theme.colors.warning
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Your speaker is muted — you won't hear the agent.")
            font: Theme.typography.caption
            color: Theme.colors.secondaryText
            wrapMode: Text.WordWrap
        }
        SecondaryButton {
            objectName: "unmuteButton"
            text: qsTr("Unmute")
            onClicked: AppState.unmuteSpeaker()
        }
    }
    Rule {
        anchors.bottom: parent.bottom
        width: parent.width
        opacity: 0.6
    }
}
