import QtQuick
import QtQuick.Window
import QtTest
import Quillmark.Ui

// Onboarding closed without finishing comes back the next time the panel's window shows.
Item {
    width: 360
    height: 640

    Component {
        id: windowComponent
        Window {
            property alias panel: panel
            width: 360
            height: 640
            MenuBarContentView { id: panel; anchors.fill: parent }
        }
    }

    TestCase {
        name: "OnboardingReturns"
        when: windowShown

        function test_onboardingClosedUnfinishedReturnsWhenThePanelShowsAgain() {
            const w = createTemporaryObject(windowComponent, null)
            w.show()
            verify(waitForRendering(w.contentItem))
            harness.signIn("ada@example.com")
            harness.connection("connected")
            tryVerify(() => w.panel.onboardingOpen, 2000)
            findChild(w.panel, "onboardingSheet").close()
            tryVerify(() => !w.panel.onboardingOpen, 2000)
            verify(!AppState.didOnboard)

            w.hide()
            w.show()
            tryVerify(() => w.panel.onboardingOpen, 2000, "onboarding did not come back")

            // Finished, it stays away.
            findChild(w.panel, "continueButton").clicked()
            findChild(w.panel, "startButton").clicked()
            tryVerify(() => !w.panel.onboardingOpen, 2000)
            verify(AppState.didOnboard)
            w.hide()
            w.show()
            verify(waitForRendering(w.contentItem))
            verify(!w.panel.onboardingOpen)
        }
    }
}
