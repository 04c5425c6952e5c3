#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillmark {

/// The desktop's generic application interface on the program's object: `Activate` opens the
/// panel, `Open` hands its URLs over, `ActivateAction` runs "toggle-listening" or "quit".
/// `platform_data` may carry the launcher's activation token (see `activationToken`).
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    struct Handlers {
        /// Raise the panel, with the launcher's token ("" for none).
        std::function<void(const QString& token)> activate;
        /// One URL opened with the program; called once a URL, in the order given.
        std::function<void(const QUrl& url)> openUrl;
        std::function<void(const QString& token)> toggleListening;
        std::function<void()> quit;
    };

    ApplicationAdaptor(QObject* parent, Handlers handlers);

    /// The token a launcher passed: `activation-token`, else `desktop-startup-id`, else "".
    static QString activationToken(const QVariantMap& platformData);

    /// Set once registered: where error answers go.
    void setBus(const QDBusConnection& bus) { m_bus = bus; }

public slots:
    void Activate(const QVariantMap& platform_data);
    void Open(const QStringList& uris, const QVariantMap& platform_data);
    void ActivateAction(const QString& action_name, const QVariantList& parameter,
                        const QVariantMap& platform_data, const QDBusMessage& message);

private:
    Handlers m_handlers;
    std::optional<QDBusConnection> m_bus;
};

} // namespace quillmark
