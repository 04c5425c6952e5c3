#include "Synthesiser.h"

#include <espeak-ng/speak_lib.h>
#include <soxr.h>
#include <vector>

namespace quillmark::gateway::live {

namespace {

int synthesisRate = 0;

// One synthesis in progress: resamples each piece and hands it on.
struct Synthesis {
    soxr_t resampler = nullptr;
    const Synthesiser::Sink* sink = nullptr;
    double ratio = 1;
    bool stopped = false;
    std::vector<qint16> output;

    bool deliver(const short* samples, size_t count)
    {
        // Enough room for this piece and what the resampler held back.
        output.resize(size_t(double(count) * ratio) + 1024);
        size_t done = 0;
        if (soxr_process(resampler, samples, count, nullptr, output.data(), output.size(), &done) !=
            nullptr)
            return false;
        if (done == 0)
            return true;
        const QByteArray pcm(reinterpret_cast<const char*>(output.data()),
                             qsizetype(done * sizeof(qint16)));
        return (*sink)(pcm);
    }
};

// The synthesis in progress: synthesis is synchronous and used from one thread.
Synthesis* current = nullptr;

int onSpeech(short* samples, int count, espeak_EVENT* /*events*/)
{
    Synthesis* synthesis = current;
    if (!synthesis || synthesis->stopped)
        return 1;
    if (samples && count > 0 && !synthesis->deliver(samples, size_t(count))) {
        synthesis->stopped = true;
        return 1;
    }
    return 0;
}

// American English with the Klatt voice source, which the recogniser hears best too.
void setVoice()
{
    if (espeak_SetVoiceByName("en-us+klatt2") != EE_OK)
        espeak_SetVoiceByName("en-us");
}

} // namespace

bool Synthesiser::initialise(QString& error)
{
    if (synthesisRate > 0)
        return true;
    // Pieces of 100 ms reach the sink as they are made.
    const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        error = QStringLiteral("the speech synthesizer cannot start (no voice data?)");
        return false;
    }
    espeak_SetSynthCallback(onSpeech);
    synthesisRate = rate;
    return true;
}

bool Synthesiser::speak(const QString& sentence, int sampleRate, const Sink& sink)
{
    QString error;
    if (!initialise(error))
        return false;
    Synthesis synthesis;
    synthesis.sink = &sink;
    synthesis.ratio = double(sampleRate) / synthesisRate;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER; // 16 bits in, 16 bits out: nothing to dither, and no randomness
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    soxr_error_t soxrError = nullptr;
    synthesis.resampler =
        soxr_create(synthesisRate, sampleRate, 1, &soxrError, &io, &quality, nullptr);
    if (soxrError)
        return false;
    const QByteArray text = sentence.toUtf8();
    setVoice();
    current = &synthesis;
    const espeak_ERROR result = espeak_Synth(text.constData(), size_t(text.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    current = nullptr;
    bool complete = result == EE_OK && !synthesis.stopped;
    // The resampler's last samples.
    std::vector<qint16> tail(4096);
    for (size_t done = 1; complete && done > 0;) {
        done = 0;
        if (soxr_process(synthesis.resampler, nullptr, 0, nullptr, tail.data(), tail.size(),
                         &done) != nullptr)
            break;
        if (done > 0)
            complete = sink(QByteArray(reinterpret_cast<const char*>(tail.data()),
                                       qsizetype(done * sizeof(qint16))));
    }
    soxr_delete(synthesis.resampler);
    return complete;
}

} // namespace quillmark::gateway::live
