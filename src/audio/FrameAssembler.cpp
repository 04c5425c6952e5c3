#include "audio/FrameAssembler.h"

#include <algorithm>
#include <cmath>
#include <soxr.h>

namespace quillmark {

FrameAssembler::FrameAssembler(double inputRate, int channels)
    : m_inputRate(inputRate), m_channels(channels)
{
    if (!(inputRate > 0) || channels <= 0)
        return;
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER; // silence stays silence, and the level stays 0
    // Linear phase at high quality. A small transform size makes every buffer give output
    // (about 14 ms behind), where the default hands it over in bursts every other buffer; it
    // costs a little more CPU. One thread: this runs on the sound server's thread.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = std::min(runtime.log2_min_dft_size, 10u);
    runtime.log2_large_dft_size = 10;
    m_resampler = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error)
        m_resampler = nullptr;
}

FrameAssembler::~FrameAssembler()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

FrameCutter::Result FrameAssembler::process(const float* interleaved, qsizetype frameCount)
{
    if (!m_resampler || frameCount <= 0)
        return {};

    // Several channels are mixed to one by their mean.
    const auto frames = size_t(frameCount);
    if (m_mono.size() < frames)
        m_mono.resize(frames);
    if (m_channels == 1) {
        std::copy(interleaved, interleaved + frames, m_mono.begin());
    } else {
        const float scale = 1.0f / float(m_channels);
        for (size_t i = 0; i < frames; ++i) {
            float sum = 0;
            for (int c = 0; c < m_channels; ++c)
                sum += interleaved[i * size_t(m_channels) + size_t(c)];
            m_mono[i] = sum * scale;
        }
    }

    const size_t capacity = size_t(std::ceil(outputRate / m_inputRate * double(frames))) + 1024;
    if (m_converted.size() < capacity)
        m_converted.resize(capacity);
    size_t consumed = 0;
    size_t produced = 0;
    const soxr_error_t error = soxr_process(m_resampler, m_mono.data(), frames, &consumed,
                                            m_converted.data(), capacity, &produced);
    if (error || produced == 0)
        return {};
    return m_cutter.push(m_converted.data(), qsizetype(produced));
}

} // namespace quillmark
