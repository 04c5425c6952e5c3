#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quillmark::gateway::live {

/// Speech from the process's one speech synthesizer, resampled to the rate asked for. The
/// synthesizer is global to the process: use it from one thread only.
class Synthesiser {
public:
    /// Gets the synthesizer ready (once per process); on failure `error` says why.
    static bool initialise(QString& error);

    /// Receives each piece of speech (16-bit mono PCM) as soon as it is made; returns false to
    /// stop the synthesis.
    using Sink = std::function<bool(const QByteArray& pcm)>;

    /// Says `sentence` at `sampleRate`, handing the audio to `sink` piece by piece. Returns
    /// false when the sink stopped it or the synthesis failed.
    static bool speak(const QString& sentence, int sampleRate, const Sink& sink);
};

} // namespace quillmark::gateway::live
