#pragma once

#include "audio/FrameCutter.h"

#include <memory>
#include <vector>

struct soxr;

namespace quillmark {

/// Turns captured audio (interleaved 32-bit float at the device's rate and channel count) into
/// the gateway's frames: mixed to mono, resampled to 16 kHz signed 16-bit with a resampler that
/// keeps its state from one buffer to the next, and cut into 3200-byte frames. Made afresh for
/// each capture run; used from one thread at a time.
class FrameAssembler {
public:
    static constexpr double outputRate = 16000;

    /// `valid()` is false when the resampler cannot be made for this format.
    FrameAssembler(double inputRate, int channels);
    ~FrameAssembler();
    FrameAssembler(const FrameAssembler&) = delete;
    FrameAssembler& operator=(const FrameAssembler&) = delete;

    bool valid() const { return m_resampler != nullptr; }

    /// Converts one captured buffer of `frameCount` frames. No samples out: no frames and no
    /// level. Allocates only when a buffer is larger than every one before it.
    FrameCutter::Result process(const float* interleaved, qsizetype frameCount);

private:
    double m_inputRate;
    int m_channels;
    soxr* m_resampler = nullptr;
    std::vector<float> m_mono;
    std::vector<qint16> m_converted;
    FrameCutter m_cutter;
};

} // namespace quillmark
