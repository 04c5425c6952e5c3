import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 640

    PanelTestCase {
        name: "Talk"

        // Runs first in this file's fresh state, signed out.
        function test_a_theSignedOutScreenPlaysTheIntroductionOnce() {
            verify(!AppState.isSignedIn)
            verify(harness.log.some(line => line.startsWith("intro.speak")), harness.log)
            verify(child("signInButton").visible)
            clickCentre(child("signInButton"))
            harness.runPending()
            verify(harness.log.indexOf("auth.signIn") >= 0, harness.log)
        }

        function test_altSpaceInThePanelTogglesOnlyWhileNoGlobalGrabHoldsIt_data() {
            return [
                { tag: "no grab", grabbed: false, toggles: true, settings: false },
                { tag: "no grab, settings open", grabbed: false, toggles: true, settings: true },
                { tag: "grabbed", grabbed: true, toggles: false, settings: false },
            ]
        }
        function test_altSpaceInThePanelTogglesOnlyWhileNoGlobalGrabHoldsIt(data) {
            signInReady()
            harness.setHotkeyGrabbed(data.grabbed)
            if (data.settings) {
                clickCentre(child("settingsButton"))
                tryVerify(() => panel.settingsOpen, 2000)
            }
            keyClick(Qt.Key_Space, Qt.AltModifier)
            harness.runPending()
            compare(AppState.isListening, data.toggles)
            keyClick(Qt.Key_Space, Qt.AltModifier)
            harness.runPending()
            verify(!AppState.isListening)
        }

        function test_theHotKeySentenceIsShownWholeSignedInAndOut() {
            harness.setHotkeyTaken(true)
            const sentence = "Alt+Space is used by another program — choose a shortcut in Settings"
            if (!AppState.isSignedIn) {
                const signedOut = child("signedOutStatus")
                compare(signedOut.text, sentence)
                tryVerify(() => !signedOut.truncated && signedOut.lineCount <= 2, 2000)
            }
            signInReady()
            const status = child("statusLine")
            tryCompare(status, "text", sentence, 2000)
            tryVerify(() => status.opacity === 1, 2000)
            verify(!status.truncated, "the whole sentence shows")
            verify(status.lineCount <= 2)
            harness.setHotkeyTaken(false)
        }

        function test_theSpeakingIndicatorPulsesWhileSpeakingAndGoesWhenItEnds() {
            failOnWarning(/Binding loop/)
            signInReady()
            const indicator = child("speakingIndicator")
            verify(!indicator.visible)
            harness.event(JSON.stringify({ type: "speak_start", utteranceId: "u1", sampleRate: 24000 }))
            harness.runPending()
            verify(AppState.isSpeaking)
            tryVerify(() => indicator.visible && indicator.opacity === 1, 2000)
            verify(indicator.pulsing)
            harness.event(JSON.stringify({ type: "speak_end", utteranceId: "u1" }))
            harness.runPending()
            tryVerify(() => !indicator.visible, 2000)
            verify(!indicator.pulsing)
        }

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
    }
}
