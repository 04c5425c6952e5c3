import QtQuick
import QtQuick.Window
import QtTest
import Quillmark.Ui

// The endless animations run only while they show something in a shown window.
Item {
    width: 360
    height: 640

    Component {
        id: windowComponent
        Window {
            property alias talk: talk
            property alias dot: dot
            property alias speaking: speaking
            width: 200
            height: 200
            Column {
                TalkButton { id: talk }
                ConnectionDot { id: dot; connection: AppState.connection }
                SpeakingIndicator { id: speaking }
            }
        }
    }

    TestCase {
        name: "Animations"
        when: windowShown

        function test_endlessAnimationsRunOnlyWhileActiveInAShownWindow_data() {
            return [
                { tag: "active, shown", active: true, shown: true },
                { tag: "active, hidden", active: true, shown: false },
                { tag: "idle, shown", active: false, shown: true },
            ]
        }
        function test_endlessAnimationsRunOnlyWhileActiveInAShownWindow(data) {
            harness.connection(data.active ? "connecting" : "connected")
            const w = createTemporaryObject(windowComponent, null)
            w.talk.isListening = data.active
            w.speaking.speaking = data.active
            w.show()
            verify(waitForRendering(w.contentItem))
            if (!data.shown)
                w.hide()
            const running = data.active && data.shown
            tryCompare(w.talk, "breathing", running)
            tryCompare(w.dot, "animating", running)
            tryCompare(w.speaking, "pulsing", running)
            if (running) {
                // Hiding the window stops them all.
                w.hide()
                tryCompare(w.talk, "breathing", false)
                tryCompare(w.dot, "animating", false)
                tryCompare(w.speaking, "pulsing", false)
            }
            harness.connection("connected")
        }
    }
}
