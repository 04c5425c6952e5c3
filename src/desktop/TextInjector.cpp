#include "desktop/TextInjector.h"

#include "desktop/KeyNames.h"

#include <QTextBoundaryFinder>

#include <X11/keysym.h>
#include <algorithm>

namespace quillmark {

QStringList graphemeClusters(const QString& text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

TextInjector::TextInjector(KeyboardPort& keyboard, ClipboardPort& clipboard, FocusPort& focus,
                           Scheduler& scheduler, Pause pause)
    : m_keyboard(keyboard), m_clipboard(clipboard), m_focus(focus), m_scheduler(scheduler),
      m_pauseBetweenCharacters(std::move(pause))
{
    m_focus.onActiveWindowChange = [this] { activeWindowChanged(); };
}

TextInjector::~TextInjector()
{
    m_focus.onActiveWindowChange = nullptr;
}

QString TextInjector::unavailableText()
{
    return QStringLiteral("Quillmark cannot type into other applications: the X server does not "
                          "offer the XTEST extension (or this is not an X11 session).");
}

QString TextInjector::noSyntheticInputText()
{
    return QStringLiteral("the X server does not offer synthetic key events (XTEST), or this is "
                          "not an X11 session.");
}

QString TextInjector::targetDidNotReturnText()
{
    return QStringLiteral("the window you were working in did not come back to the front.");
}

QString TextInjector::noTargetText()
{
    return QStringLiteral("there is no other window to type into.");
}

QString TextInjector::untypedText(const Untyped& untyped)
{
    QStringList parts;
    if (untyped.characters)
        parts << QStringLiteral("%1 of the characters could not be typed").arg(untyped.characters);
    if (untyped.keys)
        parts << QStringLiteral("%1 of the key presses could not be made").arg(untyped.keys);
    return parts.join(QStringLiteral(", ")) + QStringLiteral(": ") + untyped.reason + u'.';
}

bool TextInjector::ensureAccessibilityPermission(bool prompt)
{
    const bool available = m_keyboard.isAvailable();
    if (!available && prompt && onPrompt)
        onPrompt(unavailableText());
    return available;
}

void TextInjector::typeText(const QString& text, Done done)
{
    if (text.isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    Request request;
    request.characters = graphemeClusters(text);
    if (request.characters.size() >= pasteThreshold) {
        request.kind = Request::Kind::paste;
        request.characters.clear();
        request.text = text;
    }
    request.done = std::move(done);
    enqueue(std::move(request));
}

void TextInjector::performKeys(const QList<KeyAction>& actions, Done done)
{
    if (actions.isEmpty()) {
        if (done)
            done(std::nullopt);
        return;
    }
    Request request;
    request.kind = Request::Kind::keys;
    for (const KeyAction& action : actions) {
        const std::optional<quint32> keysym = keys::keysym(action.key);
        if (!keysym)
            continue; // a key without a name we know: the other actions still run
        request.keys.append({*keysym, keys::modifiers(action.modifiers),
                             std::clamp(action.repeatCount, 1, maxRepeatCount)});
    }
    request.done = std::move(done);
    enqueue(std::move(request));
}

void TextInjector::enqueue(Request request)
{
    m_queue.push_back(std::move(request));
    runQueue();
}

void TextInjector::runQueue()
{
    // A request that finishes at once (a paste, a failure) starts the next one from here rather
    // than from inside itself.
    if (m_running)
        return;
    m_running = true;
    while (m_phase == Phase::idle && !m_queue.empty())
        begin();
    m_running = false;
}

void TextInjector::begin()
{
    if (!m_keyboard.isAvailable()) {
        finish(Failure{noSyntheticInputText()});
        return;
    }
    if (m_focus.ownWindowIsActive()) {
        m_focus.releaseOwnFocus();
        if (!m_focus.activateLastExternal()) {
            finish(Failure{noTargetText()});
            return;
        }
        if (!m_focus.otherWindowIsActive()) {
            // The window manager answers with a change of the active window; until then nothing
            // may be typed, or it would land in Quillmark or nowhere.
            m_phase = Phase::awaitingFocus;
            m_focusDeadline =
                m_scheduler.after(activationTimeout, [this] { focusDeadlinePassed(); });
            return;
        }
    }
    m_phase = Phase::sending;
    sendNext();
}

void TextInjector::activeWindowChanged()
{
    if (m_phase != Phase::awaitingFocus || !m_focus.otherWindowIsActive())
        return;
    m_focusDeadline.cancel();
    m_phase = Phase::sending;
    sendNext();
}

void TextInjector::focusDeadlinePassed()
{
    if (m_phase != Phase::awaitingFocus)
        return;
    if (!m_focus.otherWindowIsActive()) {
        finish(Failure{targetDidNotReturnText()});
        return;
    }
    m_phase = Phase::sending;
    sendNext();
}

void TextInjector::sendNext()
{
    Request& request = m_queue.front();
    switch (request.kind) {
    case Request::Kind::paste:
        paste(request.text);
        finish(std::nullopt);
        return;
    case Request::Kind::type:
        m_keyboard.prepareCharacters(request.characters);
        for (const QString& character : request.characters) {
            m_keyboard.typeCharacter(character);
            m_pauseBetweenCharacters(interCharDelay);
        }
        finish(std::nullopt);
        return;
    case Request::Kind::keys: {
        if (request.next >= request.keys.size()) {
            finish(std::nullopt);
            return;
        }
        const Request::KeyRun& run = request.keys[request.next];
        m_keyboard.pressKey(run.keysym, run.modifiers);
        if (++request.pressed >= run.presses) {
            ++request.next;
            request.pressed = 0;
        }
        m_keyPause = m_scheduler.after(interKeyDelay, [this] { sendNext(); });
        return;
    }
    }
}

void TextInjector::finish(std::optional<Failure> failure)
{
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    m_phase = Phase::idle;
    m_focusDeadline.cancel();
    m_keyPause.cancel();
    if (const Untyped untyped = m_keyboard.takeUntyped();
        !failure && (untyped.characters || untyped.keys))
        failure = Failure{untypedText(untyped)};
    if (request.done)
        request.done(std::move(failure));
    runQueue();
}

void TextInjector::paste(const QString& text)
{
    const keys::PasteKeys pasteKeys = keys::pasteKeys(m_focus.activeWindowClass());
    // A paste that follows another within the restore delay keeps the first snapshot: that is
    // what the user had.
    if (!m_restore.isActive())
        m_saved = {};
    const auto put = [&](Selection selection) {
        Saved& saved = m_saved[size_t(selection)];
        if (!saved.taken) {
            saved.content = m_clipboard.snapshot(selection);
            saved.taken = true;
        }
        m_clipboard.setText(selection, text);
    };
    put(Selection::clipboard);
    switch (pasteKeys) {
    case keys::PasteKeys::controlV:
        m_keyboard.pressKey(XK_v, KeyModifier::control);
        break;
    case keys::PasteKeys::controlShiftV:
        m_keyboard.pressKey(XK_v, KeyModifier::control | KeyModifier::shift);
        break;
    case keys::PasteKeys::shiftInsert:
        put(Selection::primary);
        m_keyboard.pressKey(XK_Insert, KeyModifier::shift);
        break;
    }
    m_restore = m_scheduler.after(clipboardRestoreDelay, [this] {
        for (const Selection selection : {Selection::clipboard, Selection::primary}) {
            const Saved& saved = m_saved[size_t(selection)];
            // A copy the user made meanwhile is newer than what we saved: it stays.
            if (saved.taken && m_clipboard.holdsOwnText(selection))
                m_clipboard.restore(selection, saved.content);
        }
        m_saved = {};
    });
}

} // namespace quillmark
