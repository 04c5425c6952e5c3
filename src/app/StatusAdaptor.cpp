/*
 * Publishes AppState's values as read-only bus properties and announces what changes. The
 * constructor stores a first snapshot as the published baseline and connects each of the seven
 * AppState change signals it lists to announceChanges; the getters always read the state live.
 * announceChanges takes a fresh snapshot, compares it key by key with the last published one, and
 * sends PropertiesChanged with only the differing keys, and only once setBus has supplied a
 * connection. Several signals firing for one change yield one announcement, since later snapshots
 * no longer differ.
 */
#include "app/StatusAdaptor.h"

#include "core/AppState.h"
#include "ui/ConnectionPresentation.h"
#include "ui/TranscriptModel.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace quillmark {

StatusAdaptor::StatusAdaptor(QObject* parent, AppState& state)
    : QDBusAbstractAdaptor(parent), m_state(state)
{
    instance::registerBusTypes();
    // Baseline for the first comparison, so the first change signal reports only what differs from
    // the state at construction.
    m_published = snapshot();
    for (auto signal :
         {&AppState::isSignedInChanged, &AppState::userEmailChanged, &AppState::connectionChanged,
          &AppState::isListeningChanged, &AppState::isSpeakingChanged, &AppState::statusTextChanged,
          &AppState::transcriptChanged})
        connect(&m_state, signal, this, &StatusAdaptor::announceChanges);
}

bool StatusAdaptor::isSignedIn() const
{
    return m_state.isSignedIn();
}
QString StatusAdaptor::userEmail() const
{
    return m_state.userEmailText();
}
QString StatusAdaptor::connection() const
{
    return ui::connectionLabel(m_state.connection());
}
bool StatusAdaptor::isListening() const
{
    return m_state.isListening();
}
bool StatusAdaptor::isSpeaking() const
{
    return m_state.isSpeaking();
}
QString StatusAdaptor::statusText() const
{
    return m_state.statusText();
}

instance::TranscriptRows StatusAdaptor::transcript() const
{
    instance::TranscriptRows rows;
    // Only rows that visibleRows keeps are published, and every role other than user goes out as
    // "assistant".
    for (const TranscriptEntry& entry : visibleRows(m_state.transcript())) {
        rows.append({entry.role == TranscriptEntry::Role::user ? QStringLiteral("user")
                                                               : QStringLiteral("assistant"),
                     entry.text});
    }
    return rows;
}

QVariantMap StatusAdaptor::snapshot() const
{
    return {{QStringLiteral("IsSignedIn"), isSignedIn()},
            {QStringLiteral("UserEmail"), userEmail()},
            {QStringLiteral("Connection"), connection()},
            {QStringLiteral("IsListening"), isListening()},
            {QStringLiteral("IsSpeaking"), isSpeaking()},
            {QStringLiteral("StatusText"), statusText()},
            {QStringLiteral("Transcript"), QVariant::fromValue(transcript())}};
}

void StatusAdaptor::setBus(const QDBusConnection& bus, const QString& path)
{
    m_bus = bus;
    m_path = path;
}

void StatusAdaptor::announceChanges()
{
    const QVariantMap now = snapshot();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const QVariant& before = m_published.value(it.key());
        // The transcript is unpacked and compared as row lists, while the other values are plain
        // types whose variants are compared directly.
        const bool same = it.key() == u"Transcript"
                              ? before.value<instance::TranscriptRows>() ==
                                    it.value().value<instance::TranscriptRows>()
                              : before == it.value();
        if (!same)
            changed.insert(it.key(), it.value());
    }
    // The baseline advances even when nothing is sent, so changes made before setBus are never
    // announced afterwards.
    m_published = now;
    if (changed.isEmpty() || !m_bus)
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // Arguments in PropertiesChanged order: the interface name, the map of changed values, and an
    // empty list of invalidated names.
    signal.setArguments({instance::statusInterface(), changed, QStringList()});
    m_bus->send(signal);
}

} // namespace quillmark
