/*
 * Notes when sound is heard on the virtual speaker, and plays synthesised speech into the virtual
 * microphone, each through a PulseAudio tool run as a child process. SpeakerMonitor parses parec's
 * raw mono 16-bit stream in `read`. That runs on every readyRead signal and again at the start of
 * each query, so answers include output buffered since the last event-loop turn. VirtualMicrophone
 * caches the speech files it makes and notes when paplay exits cleanly.
 */
#include "SpeakerMonitor.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cstdlib>
#include <cstring>

namespace quillmark::testing {

namespace {

constexpr int monitorRate = 24000;
/// Louder than any dither or rounding noise of a silent stream; far below speech.
constexpr int soundThreshold = 300;
/// Silence this long between two sounds makes the second a new one.
constexpr auto soundGap = std::chrono::milliseconds(150);

} // namespace

SpeakerMonitor::SpeakerMonitor(const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
}

SpeakerMonitor::~SpeakerMonitor()
{
    // Killing parec and waiting up to 5 s keeps it from outliving the monitor.
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool SpeakerMonitor::start()
{
    m_process.start(QStringLiteral("parec"),
                    {QStringLiteral("--device=spk.monitor"), QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                     QStringLiteral("--rate=%1").arg(monitorRate),
                     QStringLiteral("--latency-msec=10")});
    return m_process.waitForStarted(10000);
}

void SpeakerMonitor::read()
{
    m_partial += m_process.readAllStandardOutput();
    // Only whole two-byte samples are scanned; an odd trailing byte stays for the next read. Five
    // bytes means four are scanned and one is kept.
    const qsizetype whole = m_partial.size() & ~qsizetype(1);
    bool loud = false;
    // The scan stops at the first loud sample. A whole chunk counts as one moment of sound, timed
    // when it is read.
    for (qsizetype i = 0; i < whole && !loud; i += 2) {
        qint16 sample = 0;
        std::memcpy(&sample, m_partial.constData() + i, 2);
        loud = std::abs(int(sample)) > soundThreshold;
    }
    m_partial.remove(0, whole);
    if (!loud)
        return;
    const Clock::time_point now = Clock::now();
    // A new sound starts when none was heard before or the last one is more than soundGap old.
    // Loud at t and again at t + 100 ms is one sound; at t and t + 200 ms it is two.
    if (!m_lastSound || now - *m_lastSound > soundGap)
        m_soundStarts.append(now);
    m_lastSound = now;
}

std::optional<SpeakerMonitor::Clock::time_point>
SpeakerMonitor::firstSoundSince(Clock::time_point since)
{
    read();
    for (Clock::time_point start : std::as_const(m_soundStarts)) {
        if (start >= since)
            return start;
    }
    // A sound that began before `since` and still goes on counts from `since`.
    if (m_lastSound && *m_lastSound >= since)
        return m_lastSound;
    return std::nullopt;
}

std::optional<SpeakerMonitor::Clock::time_point> SpeakerMonitor::lastSound()
{
    read();
    return m_lastSound;
}

bool SpeakerMonitor::silentFor(std::chrono::milliseconds span)
{
    read();
    // A speaker never heard counts as silent for any span.
    return !m_lastSound || Clock::now() - *m_lastSound >= span;
}

VirtualMicrophone::VirtualMicrophone(const QProcessEnvironment& environment, QString folder)
    : m_environment(environment), m_folder(std::move(folder))
{
    m_player.setProcessEnvironment(m_environment);
    // Only a normal exit with code 0 sets `m_ended`, so a failed or killed paplay leaves it empty.
    QObject::connect(&m_player, &QProcess::finished, [this](int code, QProcess::ExitStatus how) {
        if (how == QProcess::NormalExit && code == 0)
            m_ended = Clock::now();
    });
}

bool VirtualMicrophone::say(const QString& words)
{
    // The static cache is shared by all instances and keyed by folder plus words. A failed
    // espeak-ng run is not cached, so the next `say` tries again.
    static QHash<QString, QString> made;
    QString file = made.value(m_folder + u'\n' + words);
    if (file.isEmpty()) {
        file = QDir(m_folder).filePath(QStringLiteral("speech-%1.wav").arg(++m_files));
        // The voice the gateway's recogniser is tuned to hear exactly.
        if (QProcess::execute(QStringLiteral("espeak-ng"),
                              {QStringLiteral("-v"), QStringLiteral("en-us+klatt2"),
                               QStringLiteral("-w"), file, words}) != 0)
            return false;
        made.insert(m_folder + u'\n' + words, file);
    }
    // The reset comes before starting, so lastSampleAt reports nothing while this playback runs.
    m_ended.reset();
    m_player.start(QStringLiteral("paplay"), {QStringLiteral("--device=micfeed"), file});
    return m_player.waitForStarted(10000);
}

} // namespace quillmark::testing
