#pragma once

#include "app/instance/InstanceNames.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QVariantMap>

#include <optional>

namespace quillmark {

class AppState;

/// The read-only status interface on the program's object, for scripts and panels of the
/// desktop: whether someone is signed in and who, the gateway link as the panel labels it,
/// listening and speaking, the status line and the visible rows of the conversation. Each change
/// of a value is announced with org.freedesktop.DBus.Properties.PropertiesChanged (a value set
/// again unchanged is not). Main thread.
class StatusAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quillmark.Quillmark1")
    Q_PROPERTY(bool IsSignedIn READ isSignedIn)
    Q_PROPERTY(QString UserEmail READ userEmail)
    Q_PROPERTY(QString Connection READ connection)
    Q_PROPERTY(bool IsListening READ isListening)
    Q_PROPERTY(bool IsSpeaking READ isSpeaking)
    Q_PROPERTY(QString StatusText READ statusText)
    Q_PROPERTY(quillmark::instance::TranscriptRows Transcript READ transcript)

public:
    /// `parent` is the object registered at the program's path; `state` must outlive this.
    StatusAdaptor(QObject* parent, AppState& state);

    bool isSignedIn() const;
    QString userEmail() const;
    QString connection() const;
    bool isListening() const;
    bool isSpeaking() const;
    QString statusText() const;
    instance::TranscriptRows transcript() const;

    /// Every property by its bus name.
    QVariantMap snapshot() const;

    /// Set once registered: where the change signals go.
    void setBus(const QDBusConnection& bus, const QString& path);

private:
    void announceChanges();

    AppState& m_state;
    QVariantMap m_published;
    std::optional<QDBusConnection> m_bus;
    QString m_path;
};

} // namespace quillmark
