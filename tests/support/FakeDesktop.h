#pragma once

#include "desktop/InputPorts.h"
#include "desktop/QtClipboard.h"

#include <QStringList>

#include <array>

namespace quillmark::testing {

/// A keyboard that writes what it is asked to press into a log: "key <keysym hex> <modifiers>"
/// and "char <cluster>".
class FakeKeyboard final : public KeyboardPort {
public:
    bool isAvailable() override { return available; }
    void pressKey(quint32 keysym, KeyModifier modifiers) override
    {
        if (log)
            log->append(QStringLiteral("key %1 %2").arg(keysym, 0, 16).arg(unsigned(modifiers)));
    }
    void typeCharacter(const QString& cluster) override
    {
        if (log)
            log->append(QStringLiteral("char ") + cluster);
    }
    bool available = true;
    QStringList* log = nullptr;
};

/// The clipboard and the primary selection in memory. `otherProgramCopies` stands for another
/// program taking a selection, with whatever targets it offers.
class FakeClipboard final : public ClipboardPort {
public:
    std::optional<ClipboardContent> snapshot(Selection selection) override
    {
        const auto& content = of(selection).content;
        if (!content)
            return std::nullopt;
        ClipboardContent data;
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
    }
    bool holdsOwnText(Selection selection) override { return of(selection).holdsOurs; }
    void restore(Selection selection, const std::optional<ClipboardContent>& saved) override
    {
        State& state = of(selection);
        state.content = saved && !saved->isEmpty() ? saved : std::nullopt;
        state.holdsOurs = false;
        ++state.restores;
    }

    void otherProgramCopies(Selection selection, ClipboardContent content)
    {
        State& state = of(selection);
        state.content = std::move(content);
        state.holdsOurs = false;
    }

    struct State {
        std::optional<ClipboardContent> content;
        QString ours;
        bool holdsOurs = false;
        int restores = 0;
    };
    State& of(Selection selection) { return states[size_t(selection)]; }
    std::array<State, 2> states;
};

/// Windows and a window manager in memory. A request to activate the user's window is answered
/// only when the test calls `windowManagerAnswers`, as a real window manager answers later.
class FakeFocus final : public FocusPort {
public:
    bool ownWindowIsActive() override
    {
        ++queries;
        return ownActive;
    }
    bool otherWindowIsActive() override
    {
        ++queries;
        return !ownActive;
    }
    void releaseOwnFocus() override
    {
        if (log)
            log->append(QStringLiteral("release"));
    }
    bool activateLastExternal() override
    {
        if (log)
            log->append(QStringLiteral("activate"));
        if (!hasExternal)
            return false;
        activationAsked = true;
        return true;
    }
    QString activeWindowClass() override { return ownActive ? ownClass : externalClass; }

    /// The window manager activates the window it was asked for, and says so.
    void windowManagerAnswers()
    {
        if (!activationAsked)
            return;
        activationAsked = false;
        ownActive = false;
        if (onActiveWindowChange)
            onActiveWindowChange();
    }
    /// One of Quillmark's windows becomes active.
    void activateOwn()
    {
        ownActive = true;
        if (onActiveWindowChange)
            onActiveWindowChange();
    }

    bool ownActive = false;
    bool hasExternal = true;
    bool activationAsked = false;
    int queries = 0;
    QString ownClass = QStringLiteral("Quillmark");
    QString externalClass = QStringLiteral("gedit");
    QStringList* log = nullptr;
};

} // namespace quillmark::testing
