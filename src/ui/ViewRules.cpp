/*
 * Gives QML one singleton through which the views get each derived number and text. Nearly every
 * method forwards its arguments unchanged to a free function in ui, or to the core onboarding
 * rule. The four billing methods first turn the QVariant from QML into an optional BillingInfo
 * through billingFrom. billingLinks also repacks the result as QVariant maps, and websiteUrl wraps
 * website::root() in a QUrl. recordedShortcut is the only rule worked out in this file.
 */
#include "ui/ViewRules.h"

#include "core/Onboarding.h"
#include "ui/BillingPresentation.h"
#include "ui/Composer.h"
#include "ui/ConnectionPresentation.h"
#include "ui/LevelMeter.h"
#include "ui/PanelTexts.h"
#include "wire/WebsiteAddress.h"

#include <QKeySequence>

#include <optional>

namespace quillmark::ui {

namespace {

// An invalid QVariant, or one holding another type, becomes no billing at all. It is not the
// default-constructed BillingInfo that value<BillingInfo>() would give, so the ui rules see "no
// snapshot" just as they do for an empty AppState.billing.
std::optional<BillingInfo> billingFrom(const QVariant& value)
{
    if (!value.isValid() || !value.canConvert<BillingInfo>())
        return std::nullopt;
    return value.value<BillingInfo>();
}

} // namespace

QList<qreal> ViewRules::levelMeterBarHeights(qreal level, int bars, bool active) const
{
    return ui::levelMeterBarHeights(level, bars, active);
}

qreal ViewRules::talkRingScale(qreal level, bool isListening) const
{
    return ui::talkRingScale(level, isListening);
}

QString ViewRules::connectionLabel(const BackendConnectionState& state) const
{
    return ui::connectionLabel(state);
}

QString ViewRules::connectionColor(const BackendConnectionState& state) const
{
    return ui::connectionColor(state);
}

bool ViewRules::connectionPulses(const BackendConnectionState& state) const
{
    return ui::connectionPulses(state);
}

QString ViewRules::trimmedDraft(const QString& draft) const
{
    return ui::trimmedDraft(draft);
}

bool ViewRules::canSend(const QString& draft) const
{
    return ui::canSend(draft);
}

QString ViewRules::creditText(const QVariant& billing) const
{
    return ui::creditText(billingFrom(billing));
}

QString ViewRules::planLabel(const QVariant& billing) const
{
    return ui::planLabel(billingFrom(billing));
}

bool ViewRules::isSubscribed(const QVariant& billing) const
{
    return ui::isSubscribed(billingFrom(billing));
}

QVariantList ViewRules::billingLinks(const QVariant& billing) const
{
    QVariantList links;
    // Each link becomes a map with the keys "title" and "url", which QML reads by name, and the
    // order of ui::billingLinks is kept.
    for (const BillingLink& link : ui::billingLinks(billingFrom(billing)))
        links.append(
            QVariantMap{{QStringLiteral("title"), link.title}, {QStringLiteral("url"), link.url}});
    return links;
}

QString ViewRules::typedNoteLabel(const QString& label) const
{
    return ui::typedNoteLabel(label);
}

QString ViewRules::footerEmail(const QString& email) const
{
    return ui::footerEmail(email);
}

QString ViewRules::talkTooltip(bool isListening, const QString& binding) const
{
    return ui::talkTooltip(isListening, binding);
}

QString ViewRules::composerPlaceholder(const QString& binding) const
{
    return ui::composerPlaceholder(binding);
}

QString ViewRules::emptyStateHint(const QString& binding) const
{
    return ui::emptyStateHint(binding);
}

QStringList ViewRules::keycaps(const QString& binding) const
{
    return ui::keycaps(binding);
}

QString ViewRules::recordedShortcut(int key, int modifiers) const
{
    // Keys that are only modifiers or locks, and a key of 0 or Key_unknown, give empty text, so
    // the recorder keeps waiting while the user is still building the chord.
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return {};
    case Qt::Key_Backtab: // Shift+Tab as a key event names it
        // With Shift held, Tab arrives as Backtab, so mapping it back makes the result read
        // "Shift+Tab" rather than naming Backtab.
        key = Qt::Key_Tab;
        break;
    default:
        break;
    }
    // Only Shift, Ctrl, Alt and Meta are kept, and any other flag such as the keypad one is
    // dropped. For example, key Qt::Key_K with Ctrl|Alt|Keypad gives Ctrl|Alt and so "Ctrl+Alt+K".
    const Qt::KeyboardModifiers kept =
        Qt::KeyboardModifiers(modifiers) &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // PortableText gives the same English names on every platform, not native symbols or
    // translated names, so the stored binding reads the same everywhere.
    return QKeySequence(QKeyCombination(kept, Qt::Key(key))).toString(QKeySequence::PortableText);
}

QString ViewRules::memoryTooltip() const
{
    return ui::memoryTooltip();
}

QUrl ViewRules::websiteUrl() const
{
    return QUrl(website::root());
}

qreal ViewRules::headerLeadingPadding(bool showsWindowControls) const
{
    return ui::headerLeadingPadding(showsWindowControls);
}

qreal ViewRules::headerTopPadding(bool showsWindowControls) const
{
    return ui::headerTopPadding(showsWindowControls);
}

bool ViewRules::presentsOnboarding(bool isSignedIn, bool didOnboard) const
{
    // The rule lives in core, outside the ui namespace, so this call is qualified with quillmark.
    return quillmark::presentsOnboarding(isSignedIn, didOnboard);
}

} // namespace quillmark::ui
