#include "desktop/TextInjector.h"

#include "desktop/KeyNames.h"

#include <QTextBoundaryFinder>

#include <X11/keysym.h>
#include <algorithm>
#include <utility>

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
    m_focusDeadline.cancel();
    m_keyPause.cancel();
    // What the user had goes back now rather than never; a paste whose key was pressed is done.
    std::optional<Failure> frontOutcome = Failure{closingText()};
    if (m_phase == Phase::restoring) {
        m_restore.cancel();
        restoreClipboard();
        frontOutcome = std::nullopt;
    }
    // The callers are told, so that none waits for ever; a request they make meanwhile fails at
    // once.
    m_closing = true;
    std::deque<Request> requests;
    requests.swap(m_queue);
    for (Request& request : requests) {
        if (request.done)
            request.done(std::exchange(frontOutcome, Failure{closingText()}));
    }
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

QString TextInjector::focusMovedText()
{
    return QStringLiteral("another window came to the front.");
}

QString TextInjector::tooManyPressesText(qint64 presses)
{
    return QStringLiteral("%1 key presses at once are more than the %2 Quillmark makes in one go.")
        .arg(presses)
        .arg(maxPressesPerRequest);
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
    qint64 presses = 0;
    for (const KeyAction& action : actions) {
        const std::optional<quint32> keysym = keys::keysym(action.key);
        if (!keysym)
            continue; // a key without a name we know: the other actions still run
        request.keys.append({*keysym, keys::modifiers(action.modifiers),
                             std::clamp(action.repeatCount, 1, maxRepeatCount)});
        presses += request.keys.last().presses;
    }
    if (presses > maxPressesPerRequest) {
        if (done)
            done(Failure{tooManyPressesText(presses)});
        return;
    }
    request.done = std::move(done);
    enqueue(std::move(request));
}

void TextInjector::enqueue(Request request)
{
    if (m_closing) {
        if (request.done)
            request.done(Failure{closingText()});
        return;
    }
    m_queue.push_back(std::move(request));
    runQueue();
}

void TextInjector::cancelPending(const Failure& reason)
{
    // A paste whose key was pressed keeps its place until its clipboard is back.
    std::deque<Request> dropped;
    dropped.swap(m_queue);
    if (m_phase == Phase::restoring) {
        m_queue.push_back(std::move(dropped.front()));
        dropped.pop_front();
    } else {
        m_phase = Phase::idle;
        m_focusDeadline.cancel();
        m_keyPause.cancel();
    }
    for (Request& request : dropped) {
        if (request.done)
            request.done(reason);
    }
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
    Request& request = m_queue.front();
    if (!m_keyboard.isAvailable()) {
        finish(Failure{noSyntheticInputText()});
        return;
    }
    if (m_focus.ownWindowIsActive()) {
        m_focus.releaseOwnFocus();
        request.window = m_focus.activateLastExternal();
        if (!request.window) {
            finish(Failure{noTargetText()});
            return;
        }
        if (!m_focus.keysReach(request.window)) {
            // The window manager answers with a change of the active window; until then nothing
            // may be typed, or it would land in Quillmark or nowhere.
            m_phase = Phase::awaitingFocus;
            m_focusDeadline =
                m_scheduler.after(activationTimeout, [this] { focusDeadlinePassed(); });
            return;
        }
    }
    startSending();
}

void TextInjector::activeWindowChanged()
{
    if (m_phase == Phase::sending) {
        if (!keysStayPut(m_queue.front()))
            abandon(Failure{focusMovedText()});
        return;
    }
    if (m_phase != Phase::awaitingFocus)
        return;
    const WindowId asked = m_queue.front().window;
    if (m_focus.keysReach(asked)) {
        m_focusDeadline.cancel();
        startSending();
        return;
    }
    // While the window manager has not answered yet, Quillmark's window or none may still be in
    // front; any other window is not the one asked for (a dialog that popped up, say). The
    // answer may come between the two questions: then it is reported again.
    if (m_focus.otherWindowIsActive() && m_focus.activeWindow() != asked)
        abandon(Failure{focusMovedText()});
}

void TextInjector::focusDeadlinePassed()
{
    if (m_phase != Phase::awaitingFocus)
        return;
    if (!m_focus.keysReach(m_queue.front().window)) {
        abandon(Failure{targetDidNotReturnText()});
        return;
    }
    startSending();
}

void TextInjector::startSending()
{
    // Where the keys go, rather than what the window manager says is active: that can lag
    // behind (still naming a window that has gone), and the keys are what must not go astray.
    Request& request = m_queue.front();
    request.keysWindow = m_focus.keyboardWindow();
    // No window has the keys (or whichever the pointer is over does): nowhere to type.
    if (!request.keysWindow) {
        finish(Failure{noTargetText()});
        return;
    }
    m_phase = Phase::sending;
    sendNext();
}

bool TextInjector::keysStayPut(const Request& request)
{
    return m_focus.keyboardWindow() == request.keysWindow;
}

void TextInjector::sendNext()
{
    Request& request = m_queue.front();
    // The user may have gone to another window since the last key.
    if (!keysStayPut(request)) {
        abandon(Failure{focusMovedText()});
        return;
    }
    switch (request.kind) {
    case Request::Kind::paste:
        paste(request);
        return;
    case Request::Kind::type:
        typeCharacters(request);
        return;
    case Request::Kind::keys: {
        const Request::KeyRun& run = request.keys[request.next];
        m_keyboard.pressKey(run.keysym, run.modifiers);
        if (++request.pressed >= run.presses) {
            ++request.next;
            request.pressed = 0;
        }
        // Once the last press is made the request is done, whatever the key does to its window
        // (closes it, switches to another).
        if (request.next >= request.keys.size()) {
            finish(std::nullopt);
            return;
        }
        m_keyPause = m_scheduler.after(interKeyDelay, [this] { sendNext(); });
        return;
    }
    }
}

void TextInjector::typeCharacters(const Request& request)
{
    m_keyboard.prepareCharacters(request.characters);
    for (qsizetype i = 0; i < request.characters.size(); ++i) {
        if (i > 0 && !keysStayPut(request)) {
            abandon(Failure{focusMovedText()});
            return;
        }
        m_keyboard.typeCharacter(request.characters[i]);
        m_pauseBetweenCharacters(interCharDelay);
    }
    finish(std::nullopt);
}

void TextInjector::finish(std::optional<Failure> failure)
{
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    m_phase = Phase::idle;
    m_focusDeadline.cancel();
    m_keyPause.cancel();
    m_restore.cancel();
    if (const Untyped untyped = m_keyboard.takeUntyped();
        !failure && (untyped.characters || untyped.keys))
        failure = Failure{untypedText(untyped)};
    if (request.done)
        request.done(std::move(failure));
    runQueue();
}

void TextInjector::abandon(const Failure& reason)
{
    // What was asked after it was meant for the window it was asked in: it is not sent to
    // whichever window is in front now. A paste waiting for its clipboard is never behind.
    std::deque<Request> behind(std::make_move_iterator(std::next(m_queue.begin())),
                               std::make_move_iterator(m_queue.end()));
    m_queue.erase(std::next(m_queue.begin()), m_queue.end());
    // What the callbacks ask for meanwhile waits until all of these are told.
    const bool running = std::exchange(m_running, true);
    finish(reason);
    for (Request& request : behind) {
        if (request.done)
            request.done(reason);
    }
    m_running = running;
    runQueue();
}

void TextInjector::paste(Request& request)
{
    const keys::PasteKeys pasteKeys = keys::pasteKeys(m_focus.activeWindowClass());
    QList<Selection> used{Selection::clipboard};
    if (pasteKeys == keys::PasteKeys::shiftInsert)
        used.append(Selection::primary);
    m_saved = {};
    // One wait for both selections' programs: a paste keeps the main thread no longer than one.
    const QDeadlineTimer deadline(ClipboardPort::snapshotBudget);
    bool unreadable = false;
    for (const Selection selection : used) {
        m_saved[size_t(selection)].content = m_clipboard.snapshot(selection, deadline);
        unreadable = !m_saved[size_t(selection)].content;
        if (unreadable)
            break;
    }
    // Reading the user's clipboard can take a while: the window is checked again.
    if (!keysStayPut(request)) {
        m_saved = {};
        abandon(Failure{focusMovedText()});
        return;
    }
    // A program that holds a selection but did not say what, in time, would lose it for good
    // once the selection is taken: the text is typed instead, slower but losing nothing.
    if (unreadable) {
        m_saved = {};
        request.kind = Request::Kind::type;
        request.characters = graphemeClusters(request.text);
        typeCharacters(request);
        return;
    }
    for (const Selection selection : used) {
        m_saved[size_t(selection)].taken = true;
        m_clipboard.setText(selection, request.text);
    }
    switch (pasteKeys) {
    case keys::PasteKeys::controlV:
        m_keyboard.pressKey(XK_v, KeyModifier::control);
        break;
    case keys::PasteKeys::controlShiftV:
        m_keyboard.pressKey(XK_v, KeyModifier::control | KeyModifier::shift);
        break;
    case keys::PasteKeys::shiftInsert:
        m_keyboard.pressKey(XK_Insert, KeyModifier::shift);
        break;
    }
    // The window fetches the text when it handles the key: the paste is over once the user's
    // clipboard is back.
    m_phase = Phase::restoring;
    m_restore = m_scheduler.after(clipboardRestoreDelay, [this] {
        restoreClipboard();
        finish(std::nullopt);
    });
}

void TextInjector::restoreClipboard()
{
    for (const Selection selection : {Selection::clipboard, Selection::primary}) {
        const Saved& saved = m_saved[size_t(selection)];
        // A copy the user made meanwhile is newer than what we saved: it stays.
        if (saved.taken && m_clipboard.holdsOwnText(selection))
            m_clipboard.restore(selection, saved.content);
    }
    m_saved = {};
}

} // namespace quillmark
