// The introduction spoken by the real speech engine into the test services' sound server.
#include "core/AppState.h"
#include "desktop/QtIntroSpeech.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quillmark::testing {

namespace {

/// The sound server's playback streams that this process has open and playing.
int playingStreamsOfThisProcess()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return -1;
    const QString pid =
        QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    int playing = 0;
    const QStringList streams = QString::fromUtf8(pactl.readAllStandardOutput())
                                    .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
    for (const QString& stream : streams)
        if (stream.contains(pid) && stream.contains(QStringLiteral("Corked: no")))
            ++playing;
    return playing;
}

} // namespace

TEST(IntroSpeech, TheIntroductionIsHeardAndStopsAtOnce)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test services' sound server (scripts/dev-services)";
    QtIntroSpeech speech;
    EXPECT_FALSE(speech.isSpeaking());
    speech.speak(AppState::introductionText(), AppState::introductionLanguage(),
                 AppState::introductionRate);
    ASSERT_EQ(speech.engineName(), QtIntroSpeech::preferredEngine());
    EXPECT_TRUE(speech.isSpeaking()) << "speaking from the moment it is asked, before sound flows";
    ASSERT_TRUE(waitFor([] { return playingStreamsOfThisProcess() > 0; }, 20s))
        << "the speech reaches the sound server";
    EXPECT_TRUE(speech.isSpeaking());

    speech.stopImmediately();
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_TRUE(waitFor([] { return playingStreamsOfThisProcess() == 0; }, 10s))
        << "nothing more is played";
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(IntroSpeech, AShortUtteranceEndsBySelf)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the test services' sound server (scripts/dev-services)";
    QtIntroSpeech speech;
    speech.speak(QStringLiteral("Hello."), QStringLiteral("en-US"), 0.96);
    EXPECT_TRUE(speech.isSpeaking());
    EXPECT_TRUE(waitFor([&] { return !speech.isSpeaking(); }, 20s))
        << "the engine's end of the utterance is seen";
    EXPECT_TRUE(waitFor([] { return playingStreamsOfThisProcess() == 0; }, 10s))
        << "no idle stream is kept open";
}

// Run in a process of its own (below), where no sound server answers.
TEST(IntroSpeechWithoutSound, NothingIsSpokenAndNothingFails)
{
    if (!qEnvironmentVariableIsSet("QUILLMARK_TEST_NO_SOUND"))
        GTEST_SKIP() << "run by IntroSpeech.WithoutASoundServerNothingFails";
    QtIntroSpeech speech;
    speech.speak(AppState::introductionText(), AppState::introductionLanguage(),
                 AppState::introductionRate);
    EXPECT_TRUE(waitFor([&] { return !speech.isSpeaking(); }, 20s))
        << "the failed utterance does not read as speaking";
    speech.stopImmediately();
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(IntroSpeech, WithoutASoundServerNothingFails)
{
    QTemporaryDir runtime;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMARK_TEST_NO_SOUND"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:") + runtime.filePath(QStringLiteral("none")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IntroSpeechWithoutSound.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(IntroSpeech, NoSuchEngineSpeaksNothingAndFailsNothing)
{
    QtIntroSpeech speech(QStringLiteral("no-such-engine"));
    speech.speak(QStringLiteral("Hello"), QStringLiteral("en-US"), 0.96);
    EXPECT_FALSE(speech.isSpeaking());
    EXPECT_TRUE(speech.engineName().isEmpty());
    speech.stopImmediately();
    EXPECT_FALSE(speech.isSpeaking());
}

TEST(IntroSpeech, RateFactorsBecomeEngineRates)
{
    const struct {
        const char* engine;
        double factor;
        double rate;
    } cases[] = {
        // flite: duration stretch 1/factor = 1 - 2r (slower), = 1 - r * 4/7 (faster).
        {"flite", 1.0, 0.0},      {"flite", 0.96, (1.0 - 1.0 / 0.96) / 2.0}, // about -0.0208
        {"flite", 0.5, -0.5},     {"flite", 1.0 / 3.0, -1.0},
        {"flite", 0.1, -1.0}, // slower than the engine can go: its slowest
        {"flite", 1.25, 0.35},    {"flite", 1.75, 0.75},
        {"flite", 3.0, 1.0},      {"flite", 0.0, -1.0},
        {"speechd", 0.96, -0.04}, {"speechd", 1.5, 0.5},
        {"speechd", 2.5, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(QtIntroSpeech::engineRate(QString::fromUtf8(c.engine), c.factor), c.rate, 1e-9)
            << c.engine << " " << c.factor;
}

} // namespace quillmark::testing
