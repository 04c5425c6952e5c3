// What the typing service relies on from the clipboard, kept by the fake of the unit tests and by
// the real adapter on the test X server alike; and the real adapter against owners that offer
// bookkeeping targets or answer slowly.
#include "desktop/QtClipboard.h"
#include "support/FakeDesktop.h"
#include "support/WaitFor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Gives the X selection name that is passed to the helper as its first argument and used to label
// traces.
QString selectionName(Selection selection)
{
    return selection == Selection::primary ? QStringLiteral("PRIMARY")
                                           : QStringLiteral("CLIPBOARD");
}

/// Another program owning a selection: the clipboard_owner helper.
class SelectionOwner {
public:
    // The helper gets the selection name followed by the target specs; it counts as ready once it
    // has printed a line reading ready within 10 s, and the comma in the predicate reads the
    // pending lines before each check.
    SelectionOwner(Selection selection, const QStringList& targets)
    {
        m_process.start(QStringLiteral(CLIPBOARD_OWNER_PATH),
                        QStringList{selectionName(selection)} + targets);
        m_ready = waitFor([&] { return read(), m_lines.contains(QStringLiteral("ready")); }, 10s);
    }
    // Waiting for the killed helper to finish keeps any helper from outliving its owner object.
    ~SelectionOwner()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isReady() const { return m_ready; }
    /// The targets it was asked for so far. It says so before it answers: once a snapshot has
    /// its answers, their lines are in the pipe.
    QStringList requests()
    {
        // Each zero-wait call pulls in what has already arrived, and the empty loop repeats until
        // nothing more has, so the lines parsed below include every request written so far.
        while (m_process.waitForReadyRead(0)) {
        }
        read();
        QStringList targets;
        for (const QString& line : m_lines) {
            // "request " is 8 characters long, so mid(8) leaves just the target name.
            if (line.startsWith(u"request "))
                targets.append(line.mid(8));
        }
        return targets;
    }

private:
    // Only whole lines are taken; a partial line waits in the process buffer until its newline
    // arrives.
    void read()
    {
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine().trimmed()));
    }

    QProcess m_process;
    QStringList m_lines;
    bool m_ready = false;
};

/// The fake, and how the world around it changes.
struct FakeClipboardWorld {
    FakeClipboard port;
    bool otherProgramOffers(Selection selection, const QString& text, const QString& html)
    {
        // TARGETS and TIMESTAMP are offered as data too, so the contract holds the fake to the
        // same rule as the real adapter: a snapshot leaves them out.
        port.otherProgramCopies(selection, {{QStringLiteral("TARGETS"), "atoms"},
                                            {QStringLiteral("TIMESTAMP"), "1"},
                                            {QStringLiteral("text/plain"), text.toUtf8()},
                                            {QStringLiteral("text/html"), html.toUtf8()}});
        return true;
    }
    // The fake changes at once, so a single check is enough.
    template <typename Predicate> bool settle(Predicate done) { return done(); }
};

/// The real adapter on the test X server; other programs are clipboard_owner processes.
struct RealClipboardWorld {
    QtClipboard port;
    std::vector<std::unique_ptr<SelectionOwner>> owners;
    // Each owner stays alive in owners until the world is destroyed; the result is whether the new
    // helper became ready.
    bool otherProgramOffers(Selection selection, const QString& text, const QString& html)
    {
        owners.push_back(std::make_unique<SelectionOwner>(
            selection, QStringList{QStringLiteral("TIMESTAMP=1"), QStringLiteral("MULTIPLE!"),
                                   QStringLiteral("text/plain=") + text,
                                   QStringLiteral("text/html=") + html}));
        return owners.back()->isReady();
    }
    template <typename Predicate> bool settle(Predicate done) { return waitFor(done, 10s); }
};

// A typed fixture, so that each contract test runs once against the fake and once against the real
// adapter, both through port().
template <typename World> class ClipboardContract : public ::testing::Test {
public:
    World world;
    ClipboardPort& port() { return world.port; }
};

using ClipboardWorlds = ::testing::Types<FakeClipboardWorld, RealClipboardWorld>;
TYPED_TEST_SUITE(ClipboardContract, ClipboardWorlds);

ClipboardContent textContent(const QString& text)
{
    return {{QStringLiteral("text/plain"), text.toUtf8()}};
}

// No snapshot and empty content both count as empty, and the restore tests accept either.
bool isEmpty(const std::optional<ClipboardContent>& content)
{
    return !content || content->isEmpty();
}

TYPED_TEST(ClipboardContract, ASnapshotHoldsAnotherProgramsDataWithoutBookkeeping)
{
    for (const Selection selection : {Selection::clipboard, Selection::primary}) {
        SCOPED_TRACE(selectionName(selection).toStdString());
        ASSERT_TRUE(this->world.otherProgramOffers(selection, QStringLiteral("hello"),
                                                   QStringLiteral("<b>hello</b>")));
        // The snapshot is taken only once the port no longer reports its own text, that is, once
        // it sees the other program's ownership.
        ASSERT_TRUE(this->world.settle([&] { return !this->port().holdsOwnText(selection); }));
        EXPECT_EQ(this->port().snapshot(selection),
                  (ClipboardContent{{QStringLiteral("text/plain"), "hello"},
                                    {QStringLiteral("text/html"), "<b>hello</b>"}}));
    }
}

TYPED_TEST(ClipboardContract, ItsOwnTextIsHeldUntilAnotherProgramTakesTheSelection)
{
    for (const Selection selection : {Selection::clipboard, Selection::primary}) {
        SCOPED_TRACE(selectionName(selection).toStdString());
        this->port().setText(selection, QStringLiteral("pasted text"));
        EXPECT_TRUE(this->port().holdsOwnText(selection));
        EXPECT_EQ(this->port().snapshot(selection), textContent(QStringLiteral("pasted text")));
        ASSERT_TRUE(this->world.otherProgramOffers(selection, QStringLiteral("theirs"),
                                                   QStringLiteral("<i>theirs</i>")));
        EXPECT_TRUE(this->world.settle([&] { return !this->port().holdsOwnText(selection); }));
    }
}

TYPED_TEST(ClipboardContract, TheTwoSelectionsAreSeparate)
{
    this->port().setText(Selection::primary, QStringLiteral("selected"));
    this->port().setText(Selection::clipboard, QStringLiteral("copied"));
    EXPECT_EQ(this->port().snapshot(Selection::primary), textContent(QStringLiteral("selected")));
    ASSERT_TRUE(this->world.otherProgramOffers(Selection::clipboard, QStringLiteral("theirs"),
                                               QStringLiteral("<i>theirs</i>")));
    ASSERT_TRUE(
        this->world.settle([&] { return !this->port().holdsOwnText(Selection::clipboard); }));
    EXPECT_TRUE(this->port().holdsOwnText(Selection::primary));
    EXPECT_EQ(this->port().snapshot(Selection::primary), textContent(QStringLiteral("selected")));
}

// Saved content with three formats, one of them binary, must come back whole, order included, and
// must clear the own-text flag. Restoring nothing or empty content is then checked after text was
// set, so that there is something to clear.
TYPED_TEST(ClipboardContract, RestoringPutsEveryFormatBackOrLeavesTheSelectionEmpty)
{
    const ClipboardContent saved{{QStringLiteral("text/plain"), "what the user had"},
                                 {QStringLiteral("text/html"), "<b>what the user had</b>"},
                                 {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}};
    for (const Selection selection : {Selection::clipboard, Selection::primary}) {
        SCOPED_TRACE(selectionName(selection).toStdString());
        this->port().setText(selection, QStringLiteral("pasted text"));
        this->port().restore(selection, saved);
        EXPECT_FALSE(this->port().holdsOwnText(selection));
        EXPECT_EQ(this->port().snapshot(selection), saved);

        this->port().restore(selection, std::nullopt);
        // Restoring empty content is checked again after a fresh setText, so that it must clear
        // text the port itself holds.
        EXPECT_TRUE(this->world.settle([&] { return isEmpty(this->port().snapshot(selection)); }));
        this->port().setText(selection, QStringLiteral("pasted again"));
        this->port().restore(selection, ClipboardContent{});
        EXPECT_TRUE(this->world.settle([&] { return isEmpty(this->port().snapshot(selection)); }));
    }
}

// The only requests the owner sees are TARGETS, then text/plain, in that order; none of the listed
// bookkeeping targets is asked for.
TEST(QtClipboardTest, ASnapshotAsksForNoBookkeepingTarget)
{
    QtClipboard clipboard;
    // An owner that would stall on MULTIPLE and SAVE_TARGETS, and delete its text on DELETE.
    SelectionOwner owner(Selection::clipboard,
                         {QStringLiteral("TIMESTAMP=1"), QStringLiteral("MULTIPLE!"),
                          QStringLiteral("SAVE_TARGETS!"), QStringLiteral("DELETE!"),
                          QStringLiteral("INSERT_SELECTION!"), QStringLiteral("text/plain=hello")});
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(waitFor([&] { return !clipboard.holdsOwnText(Selection::clipboard); }, 10s));
    EXPECT_EQ(clipboard.snapshot(Selection::clipboard), textContent(QStringLiteral("hello")));
    EXPECT_EQ(owner.requests(),
              QStringList({QStringLiteral("TARGETS"), QStringLiteral("text/plain")}));
}

TEST(QtClipboardTest, TheTextComesFirstAndAStuckFormatTakesOnlyItsShareOfTheTime)
{
    QtClipboard clipboard;
    // Listed before the text, a format that never comes; then one that does.
    SelectionOwner owner(Selection::clipboard, {QStringLiteral("application/x-stuck!"),
                                                QStringLiteral("application/x-more=more"),
                                                QStringLiteral("UTF8_STRING=hello")});
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(waitFor([&] { return !clipboard.holdsOwnText(Selection::clipboard); }, 10s));
    const std::optional<ClipboardContent> content = clipboard.snapshot(Selection::clipboard);
    EXPECT_EQ(content, (ClipboardContent{{QStringLiteral("text/plain"), "hello"},
                                         {QStringLiteral("application/x-more"), "more"}}));
    // The second request, right after TARGETS, is UTF8_STRING, so the text is asked for first even
    // though it is listed last; it comes back stored as text/plain.
    EXPECT_EQ(owner.requests().mid(1, 1), QStringList{QStringLiteral("UTF8_STRING")});

    // A paste: the user's text is back after it.
    clipboard.setText(Selection::clipboard, QStringLiteral("pasted"));
    clipboard.restore(Selection::clipboard, content);
    // After the paste's own text, restoring the snapshot must make the system clipboard read hello
    // again.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
}

TEST(QtClipboardTest, AnOwnerThatDoesNotSayWhatItHoldsGivesNoSnapshot)
{
    QtClipboard clipboard;
    // One owner does not answer TARGETS, and the other lists only a text target that it does not
    // answer.
    for (const QString& silent : {QStringLiteral("TARGETS!"), QStringLiteral("UTF8_STRING!")}) {
        SCOPED_TRACE(silent.toStdString());
        SelectionOwner owner(Selection::clipboard, {silent});
        ASSERT_TRUE(owner.isReady());
        ASSERT_TRUE(waitFor([&] { return !clipboard.holdsOwnText(Selection::clipboard); }, 10s));
        EXPECT_EQ(clipboard.snapshot(Selection::clipboard), std::nullopt)
            << "not taken for an empty clipboard";
    }
}

TEST(QtClipboardTest, AFormatThatComesTooLateOrNeverIsLeftOut)
{
    QtClipboard clipboard;
    const QString stuck = QStringLiteral("application/x-stuck!");
    // It would come, but after the snapshot's time.
    const QString late = QStringLiteral("application/x-late@%1=late")
                             .arg((QtClipboard::snapshotBudget * 5 / 2).count());
    for (const QString& slow : {stuck, late}) {
        SCOPED_TRACE(slow.toStdString());
        SelectionOwner owner(Selection::clipboard, {QStringLiteral("text/plain=hello"), slow,
                                                    QStringLiteral("application/x-more=more")});
        ASSERT_TRUE(owner.isReady());
        ASSERT_TRUE(waitFor([&] { return !clipboard.holdsOwnText(Selection::clipboard); }, 10s));
        ClipboardContent expected = textContent(QStringLiteral("hello"));
        if (slow == stuck) // the late one still holds its owner up meanwhile
            expected.append({QStringLiteral("application/x-more"), "more"});
        EXPECT_EQ(clipboard.snapshot(Selection::clipboard), expected);

        // The next owner is read as usual, whatever the last one still sends.
        SelectionOwner next(Selection::clipboard, {QStringLiteral("text/plain=next")});
        ASSERT_TRUE(next.isReady());
        EXPECT_EQ(clipboard.snapshot(Selection::clipboard), textContent(QStringLiteral("next")));
    }
}

TEST(QtClipboardTest, ALargeFormatComesInPieces)
{
    QtClipboard clipboard;
    constexpr int size = 300'000;
    SelectionOwner owner(Selection::primary, {QStringLiteral("UTF8_STRING=hi"),
                                              QStringLiteral("application/x-large%%1").arg(size)});
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(waitFor([&] { return !clipboard.holdsOwnText(Selection::primary); }, 10s));
    const std::optional<ClipboardContent> content = clipboard.snapshot(Selection::primary);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->size(), 2);
    EXPECT_EQ(content->at(0), (QPair<QString, QByteArray>{QStringLiteral("text/plain"), "hi"}));
    QByteArray expected;
    for (int i = 0; i < size; ++i)
        expected.append(char('0' + i % 10));
    EXPECT_EQ(content->at(1).first, QStringLiteral("application/x-large"));
    // Plain == keeps a 300 KB mismatch out of the test output; only the size that arrived is
    // printed.
    EXPECT_TRUE(content->at(1).second == expected) << content->at(1).second.size() << " bytes";
}

} // namespace
} // namespace quillmark::testing
