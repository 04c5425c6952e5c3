import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 640

    PanelTestCase {
        name: "Talk"

        function test_signOutStopsListeningBeforeSigningOut() {
            signInReady()
            AppState.startListening()
            harness.runPending()
            verify(AppState.isListening)
            harness.clearLog()
            clickCentre(child("signOutButton"))
            harness.runPending()
            const log = harness.log
            const stopped = log.indexOf("audio.stop")
            const signedOut = log.findIndex(line => line.startsWith("auth.signOut"))
            verify(stopped >= 0, log)
            verify(signedOut > stopped, log)
        }

        function test_altSpaceInThePanelTogglesOnlyWhileNoGlobalGrabHoldsIt_data() {
            return [
                { tag: "no grab", grabbed: false, toggles: true },
                { tag: "grabbed", grabbed: true, toggles: false },
            ]
        }
        function test_altSpaceInThePanelTogglesOnlyWhileNoGlobalGrabHoldsIt(data) {
            signInReady()
            harness.setHotkeyGrabbed(data.grabbed)
            panel.forceActiveFocus()
            keyClick(Qt.Key_Space, Qt.AltModifier)
            harness.runPending()
            compare(AppState.isListening, data.toggles)
            keyClick(Qt.Key_Space, Qt.AltModifier)
            harness.runPending()
            verify(!AppState.isListening)
            AppState.stopListening()
            harness.runPending()
        }
    }
}
