#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmark::testing {

/// What the soak run watches of its processes: memory (RSS and PSS from smaps_rollup) and open
/// file descriptors, per process.
struct ProcessFigures {
    struct Process {
        qint64 pid = 0;
        QString name;
        qint64 rssKiB = 0;
        qint64 pssKiB = 0;
        int openFiles = 0;
    };
    QList<Process> processes;

    /// The program, every process it started (WebEngine's), and the others given.
    static ProcessFigures of(qint64 program, const QList<qint64>& others);
    /// One line a process, then the totals.
    QString describe() const;
};

/// The gateway's per-turn timing lines ("turn ... recognise_ms=N first_speech_ms=N ...").
struct GatewayTimings {
    QList<double> recognise;
    QList<double> firstSpeech;
    static GatewayTimings from(const QStringList& lines);
};

/// The sanitizer reports in a process's output: memory errors and undefined behaviour (the
/// first line of each), and the summaries of memory still held at exit.
struct SanitizerReports {
    QStringList errors;
    QStringList leaks;
    static SanitizerReports in(const QString& output);
};

} // namespace quillmark::testing
