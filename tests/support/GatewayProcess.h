#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace quillmark::testing {

/// A quillmark-gateway process on 127.0.0.1 for a test: started on a free port (or a given one),
/// recording into a temporary file, stopped when the object goes.
class GatewayProcess {
public:
    /// `program` is the gateway's path; `arguments` are added to the port and record options.
    GatewayProcess(QString program, QStringList arguments);
    ~GatewayProcess();

    /// Starts the gateway; on `port` 0 it picks a free one. Returns whether it listens.
    bool start(quint16 port = 0);
    /// Ends the process at once (SIGKILL), as a crash would.
    void kill();

    QUrl url() const { return m_url; }
    quint16 port() const { return quint16(m_url.port()); }
    /// With --dev: the root of its local sign-in pages.
    QUrl signInUrl() const { return m_signInUrl; }
    QString recordPath() const { return m_folder.filePath(QStringLiteral("record.jsonl")); }
    /// Writes a scenario file at `path`; returns whether it could.
    static bool writeScenario(const QString& path, const QJsonObject& scenario);
    /// The recording so far, one object per line.
    QList<QJsonObject> record() const;
    QByteArray errorOutput();
    qint64 processId() const { return m_process.processId(); }
    /// What the gateway printed since the "listening on" line and the last call.
    QByteArray output();

private:
    QString m_program;
    QStringList m_arguments;
    QTemporaryDir m_folder;
    QProcess m_process;
    QUrl m_url;
    QUrl m_signInUrl;
};

} // namespace quillmark::testing
