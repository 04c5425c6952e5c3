#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct ps_decoder_s;

namespace quillmark::gateway::live {

/// One speech decoder over the recognition grammar: 16 kHz 16-bit mono audio in, the words
/// heard out. Each recogniser has a decoder of its own; it is used on one thread at a time.
///
/// The decoder hears an utterance only from its first 100 ms frame loud enough to be a voice
/// (and the 300 ms before it): a grammar makes words of any sound, and a turn of silence or
/// hiss would also skew the decoder's estimate of the channel for the turns after it.
class Recogniser {
public:
    /// The default model folder (an acoustic model "en-us" and the dictionary beside it).
    static QString defaultModelFolder();
    /// Loads the model in `modelFolder` with `grammar`; on failure returns null and `error`
    /// says why.
    static std::unique_ptr<Recogniser> create(const QString& modelFolder, const QByteArray& grammar,
                                              QString& error);
    ~Recogniser();
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    /// The loudness (RMS, in full scale) from which a frame counts as a voice.
    static constexpr double voiceLevel = 0.02;

    /// Starts an utterance (ending one still open, unheard).
    void begin();
    /// Decodes more audio of the utterance (whole 16-bit samples); returns the words heard so
    /// far.
    QString feed(const QByteArray& pcm);
    /// Ends the utterance; returns the words heard, empty when nothing was recognised.
    QString finish();

private:
    explicit Recogniser(ps_decoder_s* decoder);
    void resetChannelEstimate();
    void decode(const QByteArray& pcm);
    QString hypothesis() const;

    ps_decoder_s* m_decoder;
    std::vector<float> m_initialMeans; // the model's cepstral means, as a new decoder has them
    bool m_open = false;               // an utterance was begun
    bool m_decoding = false; // ...and a voice was heard in it: the decoder is in an utterance
    QByteArray m_lead;       // the quiet audio just before, while no voice was heard
};

} // namespace quillmark::gateway::live
