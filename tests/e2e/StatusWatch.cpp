/*
 * Runs `quillmarkctl status --watch` and keeps the latest state it printed. Each "Name: value"
 * line updates a value table and appends a timestamped change. A "Transcript: N" line announces N
 * rows indented by two spaces; these are gathered aside and published together once the last one
 * arrives. `read` runs on output signals and at the start of each accessor, so every query sees
 * all complete lines received so far.
 */
#include "StatusWatch.h"

#include "support/WaitFor.h"

namespace quillmark::testing {

StatusWatch::StatusWatch(QString quillmarkctl, const QProcessEnvironment& environment)
    : m_program(std::move(quillmarkctl))
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Read as lines come, so that each change has the time it was printed.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
}

StatusWatch::~StatusWatch()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool StatusWatch::start()
{
    m_process.start(m_program, {QStringLiteral("status"), QStringLiteral("--watch")});
    if (!m_process.waitForStarted(10000))
        return false;
    // The whole state ends with the conversation's rows.
    return waitFor(
        [&] {
            read();
            // The first state is complete once "Transcript" has been seen and all its announced
            // rows are read; this is awaited for up to 30 s.
            return m_values.contains(QStringLiteral("Transcript")) && m_rowsToRead == 0;
        },
        std::chrono::seconds(30));
}

void StatusWatch::read()
{
    while (m_process.canReadLine()) {
        // readLine keeps the newline, which chopped(1) removes. canReadLine holds back a partial
        // last line until its newline arrives.
        const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
        // Row lines are recognised only while rows are still expected. `m_rows` is swapped in only
        // when the count reaches zero, so transcript() never returns a half-read list.
        // "Transcript: 2" followed by "  user: hi" and "  assistant: hello" publishes both rows
        // after the second one.
        if (m_rowsToRead > 0 && line.startsWith(u"  ")) {
            const qsizetype colon = line.indexOf(u": ");
            m_pendingRows.append({line.mid(2, colon - 2), line.mid(colon + 2)});
            if (--m_rowsToRead == 0)
                m_rows = std::exchange(m_pendingRows, {});
            continue;
        }
        const qsizetype colon = line.indexOf(u": ");
        if (colon < 0)
            continue;
        const QString name = line.left(colon);
        const QString value = line.mid(colon + 2);
        m_values.insert(name, value);
        m_changes.append({Clock::now(), name, value});
        if (name == u"Transcript") {
            m_rowsToRead = value.toLongLong();
            m_pendingRows.clear();
            // With a count of zero no row will arrive to complete the list, so the rows are
            // cleared at once.
            if (m_rowsToRead == 0)
                m_rows.clear();
        }
    }
}

QString StatusWatch::value(const QString& name)
{
    read();
    return m_values.value(name);
}

QList<StatusWatch::Row> StatusWatch::transcript()
{
    read();
    return m_rows;
}

const QList<StatusWatch::Change>& StatusWatch::changes()
{
    read();
    return m_changes;
}

QStringList StatusWatch::valuesSince(const QString& name, Clock::time_point since)
{
    QStringList values;
    // changes() reads pending output first, and `since` is inclusive.
    for (const Change& change : changes()) {
        if (change.at >= since && change.name == name)
            values << change.value;
    }
    return values;
}

QString StatusWatch::describe()
{
    read();
    QStringList lines;
    for (const QString& name :
         {QStringLiteral("IsSignedIn"), QStringLiteral("Connection"), QStringLiteral("IsListening"),
          QStringLiteral("IsSpeaking"), QStringLiteral("StatusText")})
        lines << name + QStringLiteral(": ") + m_values.value(name);
    for (const Row& row : std::as_const(m_rows))
        lines << QStringLiteral("  ") + row.role + QStringLiteral(": ") + row.text;
    // The last changes, with their times since the watch began.
    lines << QStringLiteral("changes:");
    // Times are shown relative to the first recorded change. Only the last 30 changes are taken
    // (with 45 changes, from index 15), and Transcript entries among them are skipped, so fewer
    // than 30 may appear.
    const Clock::time_point begun = m_changes.isEmpty() ? Clock::now() : m_changes.first().at;
    for (qsizetype i = std::max<qsizetype>(0, m_changes.size() - 30); i < m_changes.size(); ++i) {
        const Change& change = m_changes[i];
        if (change.name == u"Transcript")
            continue;
        lines << QStringLiteral("  %1 ms %2: %3")
                     .arg(std::chrono::duration_cast<std::chrono::milliseconds>(change.at - begun)
                              .count())
                     .arg(change.name, change.value);
    }
    return lines.join(u'\n');
}

} // namespace quillmark::testing
