#pragma once

#include "core/AppearanceSource.h"
#include "core/Scheduler.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <optional>

class QDBusVariant;

namespace quillmark {

/// The desktop's light or dark preference from the settings portal
/// (`org.freedesktop.appearance` `color-scheme`: 1 asks for dark; 0 (no preference), 2 (light)
/// and anything else count as light). The first answer is asked for without blocking and waited
/// for at most `answerTimeout` (a portal that is starting up may stall for many seconds); until
/// it comes, and when no portal answers, the scheme is light. Changes are followed through the
/// portal's `SettingChanged` signal; an answer that comes after the time-out counts as a change.
/// Main thread.
class PortalAppearance final : public QObject, public AppearanceSource {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{3000};

    static QString serviceName() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.portal.Settings"); }
    static QString appearanceNamespace() { return QStringLiteral("org.freedesktop.appearance"); }
    static QString colorSchemeKey() { return QStringLiteral("color-scheme"); }

    /// The scheme a `color-scheme` value asks for. The value may come as a number or wrapped in
    /// one or more variants (Debian 12's portal answers `Read` with a variant inside a variant).
    static ColorScheme schemeFromValue(const QVariant& value);

    /// Asks the portal at once. The scheduler must outlive this object.
    PortalAppearance(Scheduler& scheduler,
                     const QDBusConnection& bus = QDBusConnection::sessionBus(),
                     std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);

    ColorScheme systemScheme() override { return m_scheme; }
    void observe(std::function<void()> onReport) override;

    /// Whether the first answer (or its time-out, or an error) has come.
    bool settled() const { return m_settled; }

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void settle(std::optional<ColorScheme> scheme);
    void assign(ColorScheme scheme);
    void report();

    QDBusConnection m_bus;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_settled = false;
    Timer m_answerTimeout;
    std::function<void()> m_onReport;
};

} // namespace quillmark
