import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 360
    height: 640

    PanelTestCase {
        name: "Transcript"

        function assistantSays(text) {
            harness.event(JSON.stringify({ type: "assistant_text", text: text }))
        }

        function test_a_anEmptyTranscriptShowsTheEmptyState() {
            signInReady()
            verify(child("emptyState").visible)
            compare(child("transcriptList").count, 0)
        }

        function test_b_insertedAndEditedRowsScrollTheListToItsEnd() {
            signInReady()
            const list = child("transcriptList")
            for (let note = 0; note < 12; ++note)
                harness.event(JSON.stringify({ type: "type", text: "text " + note, label: "note " + note }))
            harness.finishTyping()
            assistantSays("Here is the first part")
            tryVerify(() => !child("emptyState").visible, 2000)
            tryVerify(() => list.contentHeight > list.height, 2000)
            tryVerify(() => list.atYEnd, 2000, "an inserted row scrolls to the end")

            list.contentY = list.originY - list.topMargin
            verify(!list.atYEnd)
            assistantSays("Here is the first part, and the rest of it")
            tryVerify(() => list.atYEnd, 2000, "an edited row scrolls to the end")
        }

        function test_c_unfoldingATypedNoteTogglesThatNoteOnly() {
            signInReady()
            harness.event(JSON.stringify({ type: "type", text: "first text", label: "a note" }))
            harness.event(JSON.stringify({ type: "type", text: "second text" }))
            harness.finishTyping()
            const list = child("transcriptList")
            // The two newest notes, last in the list.
            tryVerify(() => typedNotes(list).length >= 2 && list.atYEnd, 2000)
            const notes = typedNotes(list).slice(-2)
            const header = findChild(notes[1].item, "typedNoteHeader")
            verify(header)
            mouseClick(header, 10, header.height / 2)
            harness.runPending()
            verify(notes[1].expanded)
            verify(!notes[0].expanded)
        }

        function test_d_aFoldedNoteIsAsHighAsItsSentence() {
            signInReady()
            harness.event(JSON.stringify({ type: "type", text: "short", label: "a reply to Sam" }))
            harness.event(JSON.stringify({ type: "type", text: "long", label:
                "a reply to Sam about moving the quarterly review from Thursday to Friday morning" }))
            harness.finishTyping()
            const list = child("transcriptList")
            tryVerify(() => typedNotes(list).length >= 2 && list.atYEnd, 2000)
            const notes = typedNotes(list).slice(-2)
            const header = findChild(notes[0].item, "typedNoteHeader")
            // One line of caption text and the card's padding; a row laid out before it had its
            // width would keep a word a line.
            tryVerify(() => notes[0].item.height < 40, 2000, "height " + notes[0].item.height)
            tryVerify(() => notes[1].item.height > notes[0].item.height, 2000,
                      "a long label wraps onto more lines")
            verify(notes[1].item.height < 80, "height " + notes[1].item.height)
        }

        /// The typed-note rows the list has made, top to bottom.
        function typedNotes(list) {
            const rows = []
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const row = list.contentItem.children[i]
                if (row.kind === "typed")
                    rows.push(row)
            }
            return rows.sort((a, b) => a.y - b.y)
        }
    }
}
