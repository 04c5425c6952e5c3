#pragma once

#include "desktop/InputPorts.h"
#include "desktop/QtClipboard.h"
#include "support/FakeKeyboard.h"

#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace quillmark::testing {

/// The clipboard and the primary selection in memory. `otherProgramCopies` stands for another
/// program taking a selection, with whatever targets it offers; `unansweringProgramCopies` for
/// one that never says what it holds.
class FakeClipboard final : public ClipboardPort {
public:
    std::optional<ClipboardContent> readSelection(Selection selection,
                                                  const QDeadlineTimer& deadline) override
    {
        deadlines.push_back(deadline);
        if (duringSnapshot)
            duringSnapshot();
        if (of(selection).unanswered)
            return std::nullopt;
        const auto& content = of(selection).content;
        ClipboardContent data;
        if (!content)
            return data;
        for (const auto& format : *content) {
            if (!isSelectionBookkeeping(format.first))
                data.append(format);
        }
        return data;
    }
    void setText(Selection selection, const QString& text) override
    {
        State& state = of(selection);
        state.ours = text;
        state.content = ClipboardContent{{QStringLiteral("text/plain"), text.toUtf8()}};
        state.holdsOurs = true;
        state.unanswered = false;
    }
    bool holdsOwnText(Selection selection) override { return of(selection).holdsOurs; }
    void restore(Selection selection, const std::optional<ClipboardContent>& saved) override
    {
        State& state = of(selection);
        state.content = saved && !saved->isEmpty() ? saved : std::nullopt;
        state.holdsOurs = false;
        state.unanswered = false;
        ++state.restores;
    }

    void otherProgramCopies(Selection selection, ClipboardContent content)
    {
        State& state = of(selection);
        state.content = std::move(content);
        state.holdsOurs = false;
        state.unanswered = false;
    }
    /// Another program takes `selection` but does not answer what it holds.
    void unansweringProgramCopies(Selection selection)
    {
        otherProgramCopies(selection, {});
        of(selection).unanswered = true;
    }

    struct State {
        std::optional<ClipboardContent> content;
        QString ours;
        bool holdsOurs = false;
        bool unanswered = false;
        int restores = 0;
    };
    State& of(Selection selection) { return states[size_t(selection)]; }
    std::array<State, 2> states;
    /// Runs while a snapshot waits for the selection's owner.
    std::function<void()> duringSnapshot;
    /// The deadline of each snapshot so far.
    std::vector<QDeadlineTimer> deadlines;
};

/// Windows and a window manager in memory: Quillmark's own window, the user's window and a third
/// one (a dialog, say). A request to activate the user's window is answered only when the test
/// calls `windowManagerAnswers`, as a real window manager answers later.
class FakeFocus final : public FocusPort {
public:
    static constexpr WindowId ownWindow = 1;
    static constexpr WindowId userWindow = 2;
    static constexpr WindowId dialogWindow = 3;
    static constexpr WindowId secondOwnWindow = 4;
    static bool isOwn(WindowId window) { return window == ownWindow || window == secondOwnWindow; }

    bool ownWindowIsActive() override
    {
        ++queries;
        return isOwn(active);
    }
    bool otherWindowIsActive() override
    {
        ++queries;
        return active != 0 && !isOwn(active);
    }
    WindowId activeWindow() override
    {
        ++queries;
        return active;
    }
    bool keysReach(WindowId window) override
    {
        ++queries;
        const bool reach = active == window && focused == window && !isOwn(window);
        if (afterKeysReach)
            afterKeysReach();
        return reach;
    }
    WindowId keyboardWindow() override
    {
        ++queries;
        return focused;
    }
    void releaseOwnFocus() override
    {
        if (log)
            log->append(QStringLiteral("release"));
    }
    WindowId activateLastExternal() override
    {
        if (log)
            log->append(QStringLiteral("activate"));
        if (!hasExternal)
            return 0;
        activationAsked = true;
        return userWindow;
    }
    QString activeWindowClass() override
    {
        if (isOwn(active))
            return ownClass;
        return active == userWindow ? externalClass : dialogClass;
    }

    /// The window manager activates the window it was asked for, and says so.
    void windowManagerAnswers()
    {
        if (!activationAsked)
            return;
        activationAsked = false;
        comesToFront(userWindow);
    }
    /// One of Quillmark's windows becomes active.
    void activateOwn() { comesToFront(ownWindow); }
    /// `window` becomes active and gets the keys (0: none), and the change is reported.
    void comesToFront(WindowId window)
    {
        active = window;
        focused = window;
        if (onActiveWindowChange)
            onActiveWindowChange();
    }
    /// The window manager says another window is active (0: none, between two windows), while
    /// the keys still go where they went.
    void activeChangesAlone(WindowId window)
    {
        active = window;
        if (onActiveWindowChange)
            onActiveWindowChange();
    }

    /// Where keys go; `active` is what the window manager says.
    WindowId active = userWindow;
    WindowId focused = userWindow;
    bool hasExternal = true;
    bool activationAsked = false;
    int queries = 0;
    QString ownClass = QStringLiteral("Quillmark");
    QString externalClass = QStringLiteral("gedit");
    QString dialogClass = QStringLiteral("Zenity");
    QStringList* log = nullptr;
    /// Runs after each answer of `keysReach`: the windows can change before the next question.
    std::function<void()> afterKeysReach;
};

} // namespace quillmark::testing
