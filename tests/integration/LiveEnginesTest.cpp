// The live gateway's recogniser and synthesizer against the real engines: speech made by the
// synthesizer is heard as the words that were said; silence and noise are heard as nothing.
#include "live/Grammar.h"
#include "live/Recogniser.h"
#include "live/Synthesiser.h"
#include "support/QtPrinters.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using namespace quillmark::gateway::live;

QByteArray speech(const QString& sentence, int sampleRate)
{
    QByteArray pcm;
    const bool complete = Synthesiser::speak(sentence, sampleRate, [&](const QByteArray& piece) {
        pcm.append(piece);
        return true;
    });
    EXPECT_TRUE(complete);
    return pcm;
}

// Feeds the audio as the client sends it, in 100 ms frames, and returns the final words.
QString recognise(Recogniser& recogniser, const QByteArray& pcm)
{
    recogniser.begin();
    for (qsizetype offset = 0; offset < pcm.size(); offset += 3200)
        recogniser.feed(pcm.mid(offset, 3200));
    return recogniser.finish();
}

class LiveEnginesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        recogniser =
            Recogniser::create(Recogniser::defaultModelFolder(), grammar(vocabulary()), error);
        ASSERT_TRUE(recogniser) << error.toStdString();
    }

    std::unique_ptr<Recogniser> recogniser;
};

TEST_F(LiveEnginesTest, SynthesisedCommandsAreRecognisedExactly)
{
    // One decoder for all, as a session has: each turn is heard as well as the first.
    const QStringList commands{
        QStringLiteral("type hello world"),     QStringLiteral("press control a"),
        QStringLiteral("press escape twice"),   QStringLiteral("press control shift t"),
        QStringLiteral("press enter"),          QStringLiteral("highlight the top right"),
        QStringLiteral("highlight the middle"),
    };
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        EXPECT_EQ(recognise(*recogniser, speech(command, 16000)), command);
    }
}

TEST_F(LiveEnginesTest, SilenceAndNoiseAreHeardAsNothing)
{
    // A hiss of about a third of the voice level.
    const QByteArray silence(2 * 32000, '\0');
    EXPECT_EQ(recognise(*recogniser, silence), QString());

    QByteArray noise(2 * 32000, '\0');
    auto* samples = reinterpret_cast<qint16*>(noise.data());
    QRandomGenerator random(7);
    for (qsizetype i = 0; i < noise.size() / 2; ++i)
        samples[i] = qint16(random.bounded(-200, 201));
    EXPECT_EQ(recognise(*recogniser, noise), QString());

    // The decoder serves the next utterance after them.
    EXPECT_EQ(recognise(*recogniser, speech(QStringLiteral("press enter"), 16000)),
              QStringLiteral("press enter"));
}

TEST(LiveEnginesSetupTest, AMissingModelIsAClearError)
{
    QString error;
    EXPECT_FALSE(
        Recogniser::create(QStringLiteral("/nonexistent/model"), grammar(vocabulary()), error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/model"))) << error.toStdString();
}

TEST(LiveEnginesSetupTest, SpeechIsResampledToTheRateAskedForAndAlwaysTheSame)
{
    const QString sentence = QStringLiteral("Typed hello world.");
    const QByteArray at16k = speech(sentence, 16000);
    const QByteArray at24k = speech(sentence, 24000);
    ASSERT_GT(at16k.size(), 16000); // more than half a second
    EXPECT_NEAR(double(at24k.size()) / double(at16k.size()), 1.5, 0.01);
    EXPECT_EQ(speech(sentence, 16000), at16k);
}

} // namespace
