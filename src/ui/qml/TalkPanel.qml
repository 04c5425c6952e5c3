import QtQuick
import Quillmark.Ui

// The talk button, the level meter (or the speaking indicator) and the status line.
Item {
    id: talkPanel

    signal toggle()

    implicitHeight: column.implicitHeight + 8

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        topPadding: 8

        TalkButton {
            objectName: "talkButton"
            anchors.horizontalCenter: parent.horizontalCenter
            isListening: AppState.isListening
            level: AppState.inputLevel
            binding: AppState.hotkeyText
            onClicked: talkPanel.toggle()
        }

        // 16 high: the live meter while listening, else the speaking indicator while the agent
        // speaks, else an idle meter.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 13 * 3 + 12 * 3 + 60
            height: 16

            LevelMeter {
                anchors.centerIn: parent
                bars: 13
                level: AppState.inputLevel
                active: true
                opacity: AppState.isListening ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { MotionSmooth {} }
            }
            SpeakingIndicator {
                objectName: "speakingIndicator"
                anchors.centerIn: parent
                speaking: AppState.isSpeaking
                opacity: !AppState.isListening && AppState.isSpeaking ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { MotionSmooth {} }
            }
            LevelMeter {
                anchors.centerIn: parent
                bars: 13
                level: 0
                active: false
                opacity: !AppState.isListening && !AppState.isSpeaking ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { MotionSmooth {} }
            }
        }

        Text {
            id: status
            objectName: "statusLine"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, talkPanel.width - 32)
            text: AppState.statusText
            font: Theme.typography.caption
            color: Theme.colors.secondaryText
            // One line as a rule; a sentence that tells the user what to do (another program
            // holds the hot key) takes a second line rather than losing its end.
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2
            horizontalAlignment: Text.AlignHCenter
            Behavior on text {
                SequentialAnimation {
                    NumberAnimation { target: status; property: "opacity"; to: 0; duration: Theme.motion.smooth / 2; easing.type: Theme.motion.smoothEasing }
                    PropertyAction {}
                    NumberAnimation { target: status; property: "opacity"; to: 1; duration: Theme.motion.smooth / 2; easing.type: Theme.motion.smoothEasing }
                }
            }
        }
    }
}
