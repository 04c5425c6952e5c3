#include "desktop/portal/PortalAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace quillmark {

ColorScheme PortalAppearance::schemeFromValue(const QVariant& value)
{
    QVariant inner = value;
    // Unwrap nested variants, however deep (a bounded loop: each step takes one layer off).
    for (int depth = 0; depth < 8 && inner.canConvert<QDBusVariant>() &&
                        inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    bool isNumber = false;
    const uint number = inner.toUInt(&isNumber);
    return isNumber && number == 1 ? ColorScheme::dark : ColorScheme::light;
}

PortalAppearance::PortalAppearance(Scheduler& scheduler, const QDBusConnection& bus,
                                   std::chrono::milliseconds answerTimeout)
    : m_bus(bus)
{
    if (!m_bus.isConnected()) {
        settle(std::nullopt);
        return;
    }
    // Subscribed before asking, so that a change between the answer and the subscription is
    // not missed. Only the portal's own name may send it.
    // The slot's argument types must be known by name before the bus can match the signal to
    // it: without this the first subscription in a process fails.
    qRegisterMetaType<QDBusVariant>();
    const bool following = m_bus.connect(serviceName(), objectPath(), interfaceName(),
                                         QStringLiteral("SettingChanged"), this,
                                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!following)
        qWarning("The desktop's appearance changes cannot be followed: %s",
                 qPrintable(m_bus.lastError().message()));

    QDBusMessage read = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Read"));
    read << appearanceNamespace() << colorSchemeKey();
    // The bus's own time-out is longer than ours; ours decides what the user sees.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
                settle(std::nullopt);
                return;
            }
            const ColorScheme scheme = schemeFromValue(QVariant::fromValue(reply.argumentAt<0>()));
            if (m_settled)
                assign(scheme); // a late answer: the portal has come up since
            else
                settle(scheme);
        });
    m_answerTimeout = scheduler.after(answerTimeout, [self = QPointer(this)] {
        if (self)
            self->settle(std::nullopt);
    });
}

void PortalAppearance::observe(std::function<void()> onReport)
{
    m_onReport = std::move(onReport);
    if (m_settled)
        report();
}

void PortalAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                        const QDBusVariant& value)
{
    if (nameSpace != appearanceNamespace() || key != colorSchemeKey())
        return;
    const ColorScheme scheme = schemeFromValue(value.variant());
    if (!m_settled) {
        settle(scheme);
        return;
    }
    assign(scheme);
}

void PortalAppearance::settle(std::optional<ColorScheme> scheme)
{
    if (m_settled)
        return;
    m_settled = true;
    m_answerTimeout.cancel();
    m_scheme = scheme.value_or(ColorScheme::light);
    report();
}

void PortalAppearance::assign(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    report();
}

void PortalAppearance::report()
{
    if (m_onReport)
        m_onReport();
}

} // namespace quillmark
