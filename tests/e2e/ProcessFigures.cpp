/*
 * Gathers memory and descriptor figures from /proc for a program's process tree, and picks timing
 * lines and sanitizer reports out of captured text. `of` finds the tree by following parent links
 * read from each /proc/<pid>/stat. It then reads smaps_rollup, comm and the fd directory of each
 * process found; `describe` turns the result into one line per process plus totals.
 */
#include "ProcessFigures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace quillmark::testing {

namespace {

QByteArray readProc(qint64 pid, const char* what)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    // An unreadable file, for example of a process that has exited, gives an empty array; `of`
    // treats that as "skip this process".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 kibibytes(const QByteArray& rollup, const QByteArray& field)
{
    for (const QByteArray& line : rollup.split('\n')) {
        // The colon is part of the match, so "Pss" does not match "Pss_Anon:". "Rss:   20480 kB"
        // gives 20480; an absent field gives 0.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 parentOf(qint64 pid)
{
    // The fields after the command name, which may hold spaces and parentheses.
    const QByteArray stat = readProc(pid, "stat");
    const qsizetype end = stat.lastIndexOf(')');
    // The command name may contain ')', so parsing starts after the last one. mid(end + 2) begins
    // at the state field, which makes item 1 the parent pid: "42 (a (b)) S 7 …" gives 7. An
    // unreadable stat gives 0.
    return end < 0 ? 0 : stat.mid(end + 2).split(' ').value(1).toLongLong();
}

QList<qint64> descendantsOf(qint64 root)
{
    QList<qint64> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            all << pid;
    }
    QList<qint64> found{root};
    // Breadth-first: `found` grows while it is being walked, so children of newly found pids are
    // searched in later passes. The contains check keeps each pid once, and `root` stays first
    // even if it has exited.
    for (qsizetype i = 0; i < found.size(); ++i) {
        for (qint64 pid : std::as_const(all)) {
            if (parentOf(pid) == found[i] && !found.contains(pid))
                found << pid;
        }
    }
    return found;
}

} // namespace

ProcessFigures ProcessFigures::of(qint64 program, const QList<qint64>& others)
{
    ProcessFigures figures;
    // Pids without a readable smaps_rollup are skipped; `openFiles` is the number of entries in
    // /proc/<pid>/fd.
    for (qint64 pid : descendantsOf(program) + others) {
        const QByteArray rollup = readProc(pid, "smaps_rollup");
        if (rollup.isEmpty())
            continue;
        figures.processes.append(
            {pid, QString::fromUtf8(readProc(pid, "comm").trimmed()), kibibytes(rollup, "Rss"),
             kibibytes(rollup, "Pss"),
             int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                     .size())});
    }
    return figures;
}

QString ProcessFigures::describe() const
{
    QString text;
    qint64 rss = 0, pss = 0;
    for (const Process& process : processes) {
        // KiB divided by 1024 shows as MiB with one decimal; the name is left-aligned in 16
        // columns.
        text += QStringLiteral("  %1 %2  RSS %3 MiB  PSS %4 MiB  open files %5\n")
                    .arg(process.pid)
                    .arg(process.name, -16)
                    .arg(double(process.rssKiB) / 1024, 0, 'f', 1)
                    .arg(double(process.pssKiB) / 1024, 0, 'f', 1)
                    .arg(process.openFiles);
        rss += process.rssKiB;
        pss += process.pssKiB;
    }
    text += QStringLiteral("  all: RSS %1 MiB  PSS %2 MiB\n")
                .arg(double(rss) / 1024, 0, 'f', 1)
                .arg(double(pss) / 1024, 0, 'f', 1);
    return text;
}

GatewayTimings GatewayTimings::from(const QStringList& lines)
{
    static const QRegularExpression recognise(QStringLiteral(R"(\brecognise_ms=(\d+))"));
    static const QRegularExpression firstSpeech(QStringLiteral(R"(\bfirst_speech_ms=(\d+))"));
    GatewayTimings timings;
    for (const QString& line : lines) {
        if (!line.startsWith(u"turn "))
            continue;
        // The two keys are matched independently, so a line with only one of them adds to one list
        // only, and the lists can differ in length.
        if (const auto match = recognise.match(line); match.hasMatch())
            timings.recognise << match.captured(1).toDouble();
        if (const auto match = firstSpeech.match(line); match.hasMatch())
            timings.firstSpeech << match.captured(1).toDouble();
    }
    return timings;
}

SanitizerReports SanitizerReports::in(const QString& output)
{
    SanitizerReports reports;
    for (const QString& line : output.split(u'\n')) {
        // The else-if counts each line at most once. AddressSanitizer "ERROR" lines and
        // undefined-behaviour "runtime error:" lines are errors; summaries count as leaks only
        // when they mention "leaked".
        if (line.contains(u"ERROR: AddressSanitizer") || line.contains(u"runtime error:"))
            reports.errors << line;
        else if (line.contains(u"SUMMARY: AddressSanitizer:") && line.contains(u"leaked"))
            reports.leaks << line;
    }
    return reports;
}

} // namespace quillmark::testing
