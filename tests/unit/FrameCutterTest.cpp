/*
 * Tests the audio path to the gateway's frame size. FrameCutter collects 16-bit samples into
 * 3200-byte little-endian frames, keeps any remainder for the next push and reports a level per
 * push. FrameAssembler takes interleaved float audio at a given rate and channel count, mixes and
 * resamples it, and returns the same kind of result (48 kHz comes out as a third as many samples).
 */
#include "audio/FrameCutter.h"

#include "audio/FrameAssembler.h"

#include <QtEndian>

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using namespace quillmark;

std::vector<qint16> samples(qsizetype count, qint16 value)
{
    return std::vector<qint16>(size_t(count), value);
}

TEST(FrameCutter, ARemainderIsCompletedByTheNextBuffer)
{
    FrameCutter cutter;
    std::vector<qint16> first(1599);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = qint16(i);
    // 1599 samples are 3198 bytes, two short of a frame, so they stay pending.
    FrameCutter::Result result = cutter.push(first.data(), 1599);
    EXPECT_TRUE(result.frames.isEmpty());
    EXPECT_TRUE(result.level.has_value()) << "a level even without a frame";
    EXPECT_EQ(cutter.pendingBytes(), 3198);

    const std::vector<qint16> second = samples(1, 7);
    result = cutter.push(second.data(), 1);
    ASSERT_EQ(result.frames.size(), 1);
    const QByteArray& frame = result.frames[0];
    EXPECT_EQ(frame.size(), 3200);
    // Sample 1598 is the last of the first buffer and sample 1599 the one pushed second, so the
    // remainder is kept in order ahead of new data.
    EXPECT_EQ(qFromLittleEndian<qint16>(frame.constData() + 2 * 1598), 1598);
    EXPECT_EQ(qFromLittleEndian<qint16>(frame.constData() + 2 * 1599), 7);
    EXPECT_EQ(cutter.pendingBytes(), 0);
}

TEST(FrameCutter, ThreeWholeFramesFromFortyEightHundredSamples)
{
    FrameCutter cutter;
    // 4800 samples are exactly three frames of 1600, leaving nothing pending.
    const std::vector<qint16> buffer = samples(4800, 100);
    const FrameCutter::Result result = cutter.push(buffer.data(), 4800);
    EXPECT_EQ(result.frames.size(), 3);
    EXPECT_EQ(cutter.pendingBytes(), 0);
}

TEST(FrameCutter, Levels)
{
    // A constant signal's level is its magnitude over 32768: -3277 gives about 0.1000, and 32767
    // gives about 0.99997, which is within the 1e-3 tolerance of 1.
    const struct {
        qint16 value;
        float level;
    } cases[] = {{0, 0.0f}, {-32768, 1.0f}, {32767, 1.0f}, {16384, 0.5f}, {-3277, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FrameCutter cutter;
        const std::vector<qint16> buffer = samples(800, c.value);
        const FrameCutter::Result result = cutter.push(buffer.data(), 800);
        ASSERT_TRUE(result.level.has_value());
        EXPECT_NEAR(*result.level, c.level, 1e-3);
        EXPECT_LE(*result.level, 1.0f);
    }
    FrameCutter cutter;
    EXPECT_FALSE(cutter.push(nullptr, 0).level.has_value()) << "no samples, no level";
}

// 48 kHz stereo float, as a sound card delivers it, in uneven buffers.
TEST(FrameAssembler, ResamplesAndMixesToTheGatewayFormat)
{
    FrameAssembler assembler(48000, 2);
    ASSERT_TRUE(assembler.valid());
    constexpr double frequency = 440;
    qsizetype produced = 0;
    qsizetype position = 0;
    QByteArray all;
    for (const qsizetype size : {4096, 1000, 4096, 17, 4096, 9999, 4096, 4096, 4096, 4096, 4096}) {
        std::vector<float> interleaved(size_t(size) * 2);
        for (qsizetype i = 0; i < size; ++i) {
            const float s = float(
                0.5 * std::sin(2 * std::numbers::pi * frequency * double(position + i) / 48000));
            interleaved[size_t(i) * 2] = s;
            interleaved[size_t(i) * 2 + 1] = s;
        }
        position += size;
        for (const QByteArray& frame : assembler.process(interleaved.data(), size).frames) {
            EXPECT_EQ(frame.size(), 3200);
            all += frame;
            ++produced;
        }
    }
    // A third as many samples come out, less the resampler's delay (at most 30 ms here).
    const qsizetype samplesOut = position / 3;
    // The buffers total 39688 input samples, so about 13229 come out. At most 8 whole frames fit,
    // and at least 7 once 480 samples of delay are taken off.
    EXPECT_GE(produced, (samplesOut - 480) / 1600);
    EXPECT_LE(produced, samplesOut / 1600);
    // A steady sine of amplitude 0.5 comes out with an RMS of about 0.5 / sqrt(2) of full scale.
    double sum = 0;
    const qsizetype count = all.size() / 2;
    // Skipping 800 output samples keeps the resampler's start-up from pulling the RMS away from
    // about 0.3536.
    const qsizetype skip = 800; // past the resampler's start
    for (qsizetype i = skip; i < count; ++i) {
        const double s = qFromLittleEndian<qint16>(all.constData() + 2 * i) / 32767.0;
        sum += s * s;
    }
    EXPECT_NEAR(std::sqrt(sum / double(count - skip)), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(FrameAssembler, OppositeChannelsMixToSilence)
{
    FrameAssembler assembler(44100, 2);
    std::vector<float> interleaved(44100 * 2);
    for (size_t i = 0; i < 44100; ++i) {
        interleaved[i * 2] = 0.8f;
        interleaved[i * 2 + 1] = -0.8f;
    }
    const FrameCutter::Result result = assembler.process(interleaved.data(), 44100);
    ASSERT_TRUE(result.level.has_value());
    // Equal and opposite channels cancel in the mix, so the level is exactly zero, yet whole
    // frames of silence are still produced.
    EXPECT_EQ(*result.level, 0.0f);
    EXPECT_FALSE(result.frames.isEmpty());
}

TEST(FrameAssembler, RefusesFormatsItCannotConvert)
{
    // A zero sample rate or channel count leaves the assembler invalid. A valid one given no
    // samples returns no frames and no level.
    EXPECT_FALSE(FrameAssembler(0, 1).valid());
    EXPECT_FALSE(FrameAssembler(48000, 0).valid());
    FrameAssembler empty(48000, 1);
    EXPECT_TRUE(empty.process(nullptr, 0).frames.isEmpty());
    EXPECT_FALSE(empty.process(nullptr, 0).level.has_value());
}

} // namespace
