// The introduction spoken by the real voice into the test services' sound server.
#include "core/AppState.h"
#include "desktop/EspeakIntroSpeech.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <gtest/gtest.h>
#include <signal.h>

using namespace std::chrono_literals;

namespace quillmark::testing {

namespace {

/// The sound server's playback streams of process `pid` that are playing.
int playingStreamsOf(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return -1;
    const QString owner = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    int playing = 0;
    const QStringList streams = QString::fromUtf8(pactl.readAllStandardOutput())
                                    .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
    for (const QString& stream : streams)
        if (stream.contains(owner) && stream.contains(QStringLiteral("Corked: no")))
            ++playing;
    return playing;
}

/// The loudest sample at the speaker's monitor over a fifth of a second (-1 when unreadable).
int speakerPeak()
{
    QProcess parec;
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=spk.monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                 QStringLiteral("--rate=16000"), QStringLiteral("--latency-msec=20")});
    if (!parec.waitForStarted(5000))
        return -1;
    QByteArray audio;
    // A fifth of a second of sound (6400 bytes) after the first fifth (the server's backlog).
    waitFor(
        [&] {
            audio += parec.readAllStandardOutput();
            return audio.size() >= 12800;
        },
        10s);
    parec.kill();
    parec.waitForFinished();
    if (audio.size() < 12800)
        return -1;
    int peak = 0;
    for (qsizetype i = 6400; i + 1 < audio.size(); i += 2) {
        const auto sample = qint16(quint8(audio[i]) | (quint8(audio[i + 1]) << 8));
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

} // namespace

TEST(IntroSpeech, TheIntroductionIsHeardAndStopsAtOnce)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test services' sound server (scripts/dev-services)";
    EspeakIntroSpeech speech;
    EXPECT_FALSE(speech.isSpeaking());
    speech.speak(AppState::introductionText(), AppState::introductionLanguage(),
                 AppState::introductionRate);
    EXPECT_TRUE(speech.isSpeaking()) << "speaking from the moment it is asked, before sound flows";
    const qint64 voice = speech.voiceProcessId();
    ASSERT_GT(voice, 0);
    ASSERT_TRUE(waitFor([&] { return playingStreamsOf(voice) > 0; }, 20s))
        << "the speech reaches the sound server";
    EXPECT_TRUE(waitFor([] { return speakerPeak() > 0; }, 10s)) << "and is heard";

    speech.stopImmediately();
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_TRUE(processGone(voice));
    EXPECT_TRUE(waitFor([] { return speakerPeak() == 0; }, 5s)) << "nothing more is heard";
}

TEST(IntroSpeech, AShortUtteranceEndsBySelf)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test services' sound server (scripts/dev-services)";
    EspeakIntroSpeech speech;
    speech.speak(QStringLiteral("Hello."), QStringLiteral("en-US"), 0.96);
    EXPECT_TRUE(speech.isSpeaking());
    EXPECT_TRUE(waitFor([&] { return !speech.isSpeaking(); }, 20s)) << "its end is seen";
}

TEST(IntroSpeech, StoppedAsSoonAsItStartsAgainAndAgainNothingFails)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test services' sound server (scripts/dev-services)";
    // A person who signs in at once stops the introduction while its sound is still opening.
    EspeakIntroSpeech speech;
    for (int round = 0; round < 6; ++round) {
        speech.speak(AppState::introductionText(), AppState::introductionLanguage(),
                     AppState::introductionRate);
        const qint64 voice = speech.voiceProcessId();
        for (int turn = 0; turn < round; ++turn)
            QCoreApplication::processEvents();
        speech.stopImmediately();
        EXPECT_FALSE(speech.isSpeaking());
        EXPECT_TRUE(voice == 0 || processGone(voice)) << "round " << round;
    }
    EXPECT_TRUE(waitFor([] { return speakerPeak() == 0; }, 5s));
}

TEST(IntroSpeech, WithoutTheVoiceOrASoundServerNothingFails)
{
    EspeakIntroSpeech missing(QStringLiteral("/nonexistent/espeak-ng"));
    missing.speak(QStringLiteral("Hello."), QStringLiteral("en-US"), 1.0);
    EXPECT_TRUE(waitFor([&] { return !missing.isSpeaking(); }, 10s));
    missing.stopImmediately();

    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    EspeakIntroSpeech soundless;
    soundless.speak(QStringLiteral("Hello."), QStringLiteral("en-US"), 1.0);
    EXPECT_TRUE(waitFor([&] { return !soundless.isSpeaking(); }, 20s))
        << "a voice with no sound server ends";
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
}

TEST(IntroSpeech, RatesAndVoices)
{
    const struct {
        double factor;
        int wordsPerMinute;
    } rates[] = {{1.0, 175}, {0.96, 168}, {2.0, 350}, {10.0, 450}, {0.1, 80}, {0.0, 80},
                 {-1.0, 80}, {std::numeric_limits<double>::quiet_NaN(), 80}};
    for (const auto& rate : rates)
        EXPECT_EQ(EspeakIntroSpeech::wordsPerMinute(rate.factor), rate.wordsPerMinute)
            << rate.factor;
    EXPECT_EQ(EspeakIntroSpeech::voiceFor(QStringLiteral("en-US")), u"en-us");
    EXPECT_EQ(EspeakIntroSpeech::voiceFor(QString()), u"en-us");
}

} // namespace quillmark::testing
