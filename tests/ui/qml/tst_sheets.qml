import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 640

    PanelTestCase {
        name: "Sheets"

        // Runs first in this file's fresh state: the first sign-in shows onboarding once.
        function test_a_onboardingShowsAtTheFirstSignInOnly() {
            verify(!panel.onboardingOpen)
            harness.signIn("ada@example.com")
            tryVerify(() => panel.onboardingOpen, 2000)
            const onboarding = findChild(panel, "startButton")
            verify(onboarding)
            findChild(panel, "continueButton").clicked()
            onboarding.clicked()
            tryVerify(() => !panel.onboardingOpen, 2000)
            verify(AppState.didOnboard)

            harness.reportSignedOut()
            harness.signIn("ada@example.com")
            verify(!panel.onboardingOpen, "onboarding is done for this account")
        }

        function test_b_theGearOpensSettingsAndDoneOrReturnClosesThem() {
            signInReady()
            clickCentre(child("settingsButton"))
            tryVerify(() => panel.settingsOpen, 2000)
            const done = findChild(panel, "doneButton")
            verify(done)
            done.clicked()
            tryVerify(() => !panel.settingsOpen, 2000)

            clickCentre(child("settingsButton"))
            tryVerify(() => panel.settingsOpen, 2000)
            keyClick(Qt.Key_Return)
            tryVerify(() => !panel.settingsOpen, 2000)
        }
    }
}
