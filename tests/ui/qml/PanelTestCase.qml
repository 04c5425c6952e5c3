import QtQuick
import QtTest
import Quillmark.Ui

// A test case with a fresh panel for each test function, and the steps the tests share.
TestCase {
    id: testCase

    property Component panelComponent: Component { MenuBarContentView {} }
    property var panel: null

    when: windowShown

    function init() {
        harness.clearLog()
        panel = createTemporaryObject(panelComponent, testCase.parent)
        verify(panel)
    }

    function child(name) {
        const item = findChild(panel, name)
        verify(item, name)
        return item
    }

    /// Signs in and connects; finishes onboarding when its sheet shows.
    function signInReady() {
        harness.signIn("ada@example.com")
        harness.connection("connected")
        if (panel.onboardingOpen) {
            findChild(panel, "continueButton").clicked()
            findChild(panel, "startButton").clicked()
            tryVerify(() => !panel.onboardingOpen, 2000)
        }
        harness.clearLog()
    }

    function clickCentre(item) {
        mouseClick(item, item.width / 2, item.height / 2)
    }
}
