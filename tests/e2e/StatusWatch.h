#pragma once

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>

#include <chrono>

namespace quillmark::testing {

/// The running program's state as `quillmarkctl status --watch` prints it: the whole state
/// first, then every change as it comes. Read the way a script reads it, line by line.
class StatusWatch {
public:
    using Clock = std::chrono::steady_clock;
    struct Change {
        Clock::time_point at;
        QString name;
        QString value;
    };
    struct Row {
        QString role;
        QString text;
    };

    StatusWatch(QString quillmarkctl, const QProcessEnvironment& environment);
    ~StatusWatch();
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;

    /// Starts the watch and waits until it has printed the whole state (false when the
    /// program does not run).
    bool start();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    /// The last printed value of `name` ("true", "Connected", ...), "" before any.
    QString value(const QString& name);
    bool flag(const QString& name) { return value(name) == u"true"; }
    /// The conversation's rows as last printed.
    QList<Row> transcript();
    /// Every value printed since the start, in order.
    const QList<Change>& changes();
    /// The values `name` took after `since`, in order.
    QStringList valuesSince(const QString& name, Clock::time_point since);
    /// A readable summary for failure messages.
    QString describe();

private:
    void read();

    QString m_program;
    QProcess m_process;
    QHash<QString, QString> m_values;
    QList<Row> m_rows;
    qsizetype m_rowsToRead = 0;
    QList<Row> m_pendingRows;
    QList<Change> m_changes;
};

} // namespace quillmark::testing
