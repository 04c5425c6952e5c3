import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 640

    PanelTestCase {
        name: "Composer"

        function test_returnSendsTheTrimmedDraftAndLeavesAnEmptyUnfocusedField() {
            signInReady()
            const field = child("composerField")
            field.forceActiveFocus()
            panel.draft = "  \n   "
            keyClick(Qt.Key_Return)
            compare(harness.sentTexts(), [], "a blank draft is not sent")
            compare(panel.draft, "  \n   ")
            verify(field.activeFocus)
            verify(!child("sendButton").enabled)

            panel.draft = "   book the room \n"
            verify(child("sendButton").enabled)
            keyClick(Qt.Key_Return)
            compare(harness.sentTexts(), ["book the room"])
            compare(panel.draft, "")
            verify(!field.activeFocus)
        }

        function test_theSendButtonSendsLikeReturn() {
            signInReady()
            child("composerField").forceActiveFocus()
            panel.draft = "\thello\n"
            clickCentre(child("sendButton"))
            compare(harness.sentTexts(), ["hello"])
            compare(panel.draft, "")
            verify(!child("sendButton").enabled)
        }
    }
}
