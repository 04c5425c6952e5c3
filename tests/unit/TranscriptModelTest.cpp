// The transcript as the panel's list sees it: visible rows by id, and the narrowest change.
#include "ui/TranscriptModel.h"

#include "AppStateFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace quillmark::testing {
namespace {

using Role = TranscriptEntry::Role;
using Kind = TranscriptEntry::Kind;

/// Every kind of change the model can announce, recorded for one step at a time.
struct ModelSignals {
    // Each spy is connected in the member initialiser, so it records only what the model emits
    // after this object is built; `edited` follows the model's own rowsEdited signal rather than a
    // Qt base signal.
    explicit ModelSignals(TranscriptModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset),
          edited(&model, &TranscriptModel::rowsEdited)
    {
    }
    void clear()
    {
        // Resets all five recordings together, so the next step's checks see only what that step
        // emitted.
        for (QSignalSpy* spy : {&inserted, &removed, &changed, &reset, &edited})
            spy->clear();
    }
    /// The rows of the one insertion (or removal) that `spy` saw.
    static std::pair<int, int> onlyRange(const QSignalSpy& spy)
    {
        // Records a test failure unless exactly one insertion or removal was seen; the {-1, -1}
        // return then makes the caller's comparison fail too, without reading from an empty spy.
        EXPECT_EQ(spy.size(), 1);
        if (spy.size() != 1)
            return {-1, -1};
        // rowsInserted and rowsRemoved carry (parent, first, last), so arguments 1 and 2 are the
        // first and last rows of the range.
        return {spy.front().at(1).toInt(), spy.front().at(2).toInt()};
    }
    static std::pair<int, int> onlyChange(const QSignalSpy& spy)
    {
        EXPECT_EQ(spy.size(), 1);
        if (spy.size() != 1)
            return {-1, -1};
        // dataChanged carries (topLeft, bottomRight, roles), so the row numbers come from the two
        // indexes; a change to row 2 alone gives {2, 2}.
        return {spy.front().at(0).value<QModelIndex>().row(),
                spy.front().at(1).value<QModelIndex>().row()};
    }

    QSignalSpy inserted, removed, changed, reset, edited;
};

class TranscriptModelTest : public AppStateTest {
public:
    // Each test starts from empty recordings.
    TranscriptModelTest() { signals_.clear(); }

    QString text(int row) const
    {
        return model.data(model.index(row), TranscriptModel::TextRole).toString();
    }
    QString rowId(int row) const
    {
        return model.data(model.index(row), TranscriptModel::RowIdRole).toString();
    }

    // The model is declared before the tester and the spies, so it is built before them and
    // destroyed after them.
    TranscriptModel model;
    // The tester checks the model's consistency after every change and, in Fatal mode, stops the
    // test at the first violation.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    ModelSignals signals_{model};
};

TEST_F(TranscriptModelTest, ANewPartialTranscriptRedrawsOnlyItsRow)
{
    // Sending "hello" and receiving the reply gives rows 0 and 1 before the model is attached.
    AppState& s = makeReady();
    s.sendText(QStringLiteral("hello"));
    eventJson(R"({"type":"assistant_text","text":"Hi."})");
    model.setState(&s);
    ASSERT_EQ(model.rowCount(), 2);

    s.startListening();
    signals_.clear();
    // Running the scheduler lets the listening turn add its row, which stays hidden while its text
    // is empty.
    scheduler.runPending();
    EXPECT_TRUE(signals_.edited.isEmpty()) << "the empty placeholder row is not shown";

    eventJson(R"({"type":"transcript","text":"open"})");
    // The first partial transcript gives the hidden row text, so it appears as an insertion at row
    // 2.
    EXPECT_EQ(ModelSignals::onlyRange(signals_.inserted), std::make_pair(2, 2));
    const QString id = rowId(2);

    signals_.clear();
    eventJson(R"({"type":"transcript","text":"open the door"})");
    // A later partial for the same turn changes only row 2's data, keeps its id, and still emits
    // rowsEdited.
    EXPECT_EQ(ModelSignals::onlyChange(signals_.changed), std::make_pair(2, 2));
    EXPECT_TRUE(signals_.inserted.isEmpty());
    EXPECT_TRUE(signals_.removed.isEmpty());
    EXPECT_TRUE(signals_.reset.isEmpty());
    EXPECT_FALSE(signals_.edited.isEmpty()) << "the view scrolls to the bottom";
    EXPECT_EQ(text(2), QStringLiteral("open the door"));
    EXPECT_EQ(rowId(2), id);
    // The row id is the entry's UUID written without braces.
    EXPECT_EQ(rowId(2), s.transcript()[2].id.toString(QUuid::WithoutBraces));
}

TEST_F(TranscriptModelTest, ARowWhoseTextArrivesIsInsertedInItsPlace)
{
    AppState& s = makeReady();
    model.setState(&s);

    // The turn's row is still empty when the reply starts: the reply shows first.
    s.startListening();
    eventJson(R"({"type":"assistant_text","text":"Listening to you"})");
    ASSERT_EQ(model.rowCount(), 1);
    const QString replyId = rowId(0);

    signals_.clear();
    eventJson(R"({"type":"transcript","text":"what time is it"})");
    // When the turn gets text, it is inserted at row 0 and pushes the reply to row 1 without
    // changing the reply's id.
    EXPECT_EQ(ModelSignals::onlyRange(signals_.inserted), std::make_pair(0, 0));
    EXPECT_TRUE(signals_.changed.isEmpty());
    EXPECT_TRUE(signals_.reset.isEmpty());
    EXPECT_FALSE(signals_.edited.isEmpty());
    EXPECT_EQ(text(0), QStringLiteral("what time is it"));
    EXPECT_EQ(rowId(1), replyId) << "ids are kept";

    signals_.clear();
    s.sendText(QStringLiteral("thanks"));
    // A typed message is appended after the two visible rows as row 2, with the role "user".
    EXPECT_EQ(ModelSignals::onlyRange(signals_.inserted), std::make_pair(2, 2));
    EXPECT_EQ(model.data(model.index(2), TranscriptModel::RoleRole), QStringLiteral("user"));
}

TEST_F(TranscriptModelTest, RowsThatGoAreRemovedAndOnlyATradeOfPlacesResets)
{
    // Each row is a final user message, so every row is visible and has its own id.
    auto row = [](const char* text) {
        return TranscriptEntry::message(Role::user, QString::fromUtf8(text), true);
    };
    const TranscriptEntry a = row("a"), b = row("b"), c = row("c"), d = row("d");
    model.setRows({a, b, c, d});
    ASSERT_EQ(model.rowCount(), 4);

    signals_.clear();
    model.setRows({a, d});
    ASSERT_EQ(signals_.removed.size(), 1) << "neighbours go as one removal";
    // Removing b and c from {a, b, c, d} takes away rows 1 and 2, which are neighbours, so a
    // single removal of 1..2 is emitted.
    EXPECT_EQ(ModelSignals::onlyRange(signals_.removed), std::make_pair(1, 2));
    EXPECT_TRUE(signals_.reset.isEmpty());
    EXPECT_FALSE(signals_.edited.isEmpty());

    // A row whose text is emptied leaves the list.
    TranscriptEntry emptied = d;
    emptied.text.clear();
    signals_.clear();
    model.setRows({a, emptied});
    // d keeps its id, but with empty text it is hidden, so row 1 is removed.
    EXPECT_EQ(ModelSignals::onlyRange(signals_.removed), std::make_pair(1, 1));

    signals_.clear();
    model.setRows({a, b});
    // Going from {a, b} to {b, a} swaps two rows that are both kept; neither insertions nor
    // removals can express that, so the list is reset.
    model.setRows({b, a});
    EXPECT_EQ(signals_.reset.size(), 1);
    EXPECT_EQ(text(0), QStringLiteral("b"));

    signals_.clear();
    model.setRows({b, a});
    // Setting the same rows again emits no rowsEdited.
    EXPECT_TRUE(signals_.edited.isEmpty()) << "nothing changed, nothing is said";
}

TEST_F(TranscriptModelTest, AnotherStateOrNoneResetsTheList)
{
    AppState& s = makeReady();
    s.sendText(QStringLiteral("hello"));
    model.setState(&s);
    // Attaching a state resets the list once and shows its one message.
    EXPECT_EQ(signals_.reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 1);

    signals_.clear();
    QSignalSpy stateChanged(&model, &TranscriptModel::stateChanged);
    // Releasing the fixture's state detaches it from the model, which resets to no rows and
    // reports the change through stateChanged.
    state.reset();
    EXPECT_EQ(signals_.reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.state(), nullptr);
    EXPECT_EQ(stateChanged.size(), 1);

    AppState& fresh = makeReady();
    model.setState(&fresh);
    // Rows added after attaching a new state show up in the model.
    fresh.sendText(QStringLiteral("again"));
    EXPECT_EQ(text(0), QStringLiteral("again"));
}

TEST_F(TranscriptModelTest, TypedNotesShowTheirRolesAndFoldByTheirTextId)
{
    AppState& s = makeReady();
    model.setState(&s);
    eventJson(R"({"type":"type","text":"Dear Sam,","format":"markdown"})");
    eventJson(R"({"type":"type","text":"Hi","label":"Subject line"})");
    ASSERT_EQ(model.rowCount(), 2);

    // Roles are looked up by the names a view would use, so these checks also cover the roleNames
    // table.
    const QHash<int, QByteArray> names = model.roleNames();
    auto value = [&](int row, const char* role) {
        return model.data(model.index(row), names.key(role));
    };
    EXPECT_EQ(value(0, "rowId"), s.transcript()[0].id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(value(0, "role"), QStringLiteral("assistant"));
    // The text role gives "a draft" for a typed note, while the typed content itself is given by
    // typedContent.
    EXPECT_EQ(value(0, "text"), QStringLiteral("a draft"));
    EXPECT_EQ(value(0, "isFinal"), true);
    EXPECT_EQ(value(0, "kind"), QStringLiteral("typed"));
    EXPECT_EQ(value(0, "typedLabel"), QString());
    EXPECT_EQ(value(1, "typedLabel"), QStringLiteral("Subject line"));
    EXPECT_EQ(value(0, "typedContent"), QStringLiteral("Dear Sam,"));
    EXPECT_EQ(value(0, "typedFormat"), QStringLiteral("markdown"));
    // A note sent without a format reads as plaintext, and one without a label has an empty
    // typedLabel.
    EXPECT_EQ(value(1, "typedFormat"), QStringLiteral("plaintext"));
    EXPECT_EQ(value(0, "expanded"), false);
    EXPECT_EQ(value(0, "notTyped"), false);

    services.injector->finish(Failure{QStringLiteral("no window")});
    // Once the injector reports a failure and the scheduler runs, the note shows notTyped.
    scheduler.runPending();
    EXPECT_EQ(value(0, "notTyped"), true);

    signals_.clear();
    s.toggleTypedNote(value(1, "rowId").toString());
    // Toggling a note by its row id changes only that row's data; the other note stays collapsed.
    EXPECT_EQ(ModelSignals::onlyChange(signals_.changed), std::make_pair(1, 1));
    EXPECT_EQ(value(1, "expanded"), true);
    EXPECT_EQ(value(0, "expanded"), false);

    signals_.clear();
    s.toggleTypedNote(QStringLiteral("not an id"));
    // An id that matches no row leaves the model silent.
    EXPECT_TRUE(signals_.edited.isEmpty());
}

TEST(TranscriptModelRoles, MessagesReadAsMessages)
{
    const TranscriptEntry row =
        TranscriptEntry::message(Role::assistant, QStringLiteral("x"), false);
    // roleValue is static, so a single entry can be read without a model or a state; a message
    // reads as kind "message" and keeps its isFinal flag.
    EXPECT_EQ(TranscriptModel::roleValue(row, TranscriptModel::KindRole),
              QStringLiteral("message"));
    EXPECT_EQ(TranscriptModel::roleValue(row, TranscriptModel::IsFinalRole), false);
}

} // namespace
} // namespace quillmark::testing
