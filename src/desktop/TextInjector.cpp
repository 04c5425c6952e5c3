#include "desktop/TextInjector.h"

#include "desktop/KeyNames.h"

#include <QTextBoundaryFinder>

#include <X11/keysym.h>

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
      m_pause(std::move(pause))
{
}

QString TextInjector::unavailableText()
{
    return QStringLiteral("Quillmark cannot type into other applications: the X server does not "
                          "offer the XTEST extension (or this is not an X11 session).");
}

bool TextInjector::ensureAccessibilityPermission(bool prompt)
{
    const bool available = m_keyboard.isAvailable();
    if (!available && prompt && onPrompt)
        onPrompt(unavailableText());
    return available;
}

void TextInjector::focusExternalTargetIfNeeded()
{
    if (!m_focus.ownWindowIsActive())
        return;
    m_focus.releaseOwnFocus();
    if (!m_focus.activateLastExternal())
        return;
    m_focus.waitForExternalFocus(activationTimeout);
}

void TextInjector::typeText(const QString& text)
{
    if (text.isEmpty())
        return;
    focusExternalTargetIfNeeded();
    if (m_focus.ownWindowIsActive())
        return; // never type into Quillmark itself
    const QStringList clusters = graphemeClusters(text);
    if (clusters.size() < pasteThreshold)
        typeCharacters(clusters);
    else
        pasteViaClipboard(text);
}

void TextInjector::typeCharacters(const QStringList& clusters)
{
    m_keyboard.prepareCharacters(clusters);
    for (const QString& cluster : clusters) {
        m_keyboard.typeCharacter(cluster);
        m_pause(interCharDelay);
    }
}

void TextInjector::pasteViaClipboard(const QString& text)
{
    // A paste that follows another within the restore delay keeps the first snapshot: that is
    // what the user had.
    if (!m_restore.isActive())
        m_pendingRestore = m_clipboard.snapshot();
    m_clipboard.setText(text);
    const KeyModifier paste = keys::isTerminal(m_focus.activeWindowClass())
                                  ? KeyModifier::control | KeyModifier::shift
                                  : KeyModifier::control;
    m_keyboard.pressKey(XK_v, paste);
    m_restore = m_scheduler.after(clipboardRestoreDelay, [this] {
        // A copy the user made meanwhile is newer than what we saved: it stays.
        if (m_clipboard.holdsOwnText())
            m_clipboard.restore(m_pendingRestore);
        m_pendingRestore.reset();
    });
}

void TextInjector::performKeys(const QList<KeyAction>& actions)
{
    if (actions.isEmpty())
        return;
    focusExternalTargetIfNeeded();
    if (m_focus.ownWindowIsActive())
        return;
    for (const KeyAction& action : actions) {
        const std::optional<quint32> keysym = keys::keysym(action.key);
        if (!keysym)
            continue;
        const KeyModifier modifiers = keys::modifiers(action.modifiers);
        const int presses = action.repeatCount < 2 ? 1 : action.repeatCount;
        for (int press = 0; press < presses; ++press) {
            m_keyboard.pressKey(*keysym, modifiers);
            m_pause(interKeyDelay);
        }
    }
}

} // namespace quillmark
