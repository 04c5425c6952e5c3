#include "Recogniser.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>
#include <type_traits>

namespace quillmark::gateway::live {

QString Recogniser::defaultModelFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

namespace {

/// Makes the grammar the decoder's "commands" search. The steps of ps_set_jsgf_string, which in
/// this pocketsphinx keeps the parsed grammar for good (one per connection): here it is freed.
bool setGrammar(ps_decoder_t* decoder, const QByteArray& grammar)
{
    jsgf_t* parsed = jsgf_parse_string(grammar.constData(), nullptr);
    if (!parsed)
        return false;
    bool set = false;
    if (jsgf_rule_t* rule = jsgf_get_public_rule(parsed)) {
        const float languageWeight = cmd_ln_float32_r(ps_get_config(decoder), "-lw");
        if (fsg_model_t* fsg =
                jsgf_build_fsg(parsed, rule, ps_get_logmath(decoder), languageWeight)) {
            set = ps_set_fsg(decoder, "commands", fsg) == 0;
            fsg_model_free(fsg); // the search keeps its own reference
        }
    }
    jsgf_grammar_free(parsed);
    return set;
}

} // namespace

std::unique_ptr<Recogniser> Recogniser::create(const QString& modelFolder,
                                               const QByteArray& grammar, QString& error)
{
    const QString acoustic = modelFolder + QStringLiteral("/en-us");
    const QString dictionary = modelFolder + QStringLiteral("/cmudict-en-us.dict");
    if (!QFileInfo(acoustic).isDir() || !QFileInfo(dictionary).isFile()) {
        error = QStringLiteral("no speech model in %1 (it needs en-us/ and cmudict-en-us.dict)")
                    .arg(modelFolder);
        return nullptr;
    }
    const QByteArray acousticPath = acoustic.toLocal8Bit();
    const QByteArray dictionaryPath = dictionary.toLocal8Bit();
    // The decoder's log (every setting it reads) goes nowhere. Each word costs more than the
    // decoder's default (-wip) and pauses between words are likelier (-silprob): with a loop of
    // a few hundred short words, a grammar otherwise hears several small words in a long one.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticPath.constData(),
                                   "-dict", dictionaryPath.constData(), "-logfn", "/dev/null",
                                   "-wip", "1e-5", "-silprob", "0.1", nullptr);
    if (!config) {
        error = QStringLiteral("the speech model in %1 cannot be configured").arg(modelFolder);
        return nullptr;
    }
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config); // the decoder holds its own reference
    if (!decoder) {
        error = QStringLiteral("the speech model in %1 cannot be loaded").arg(modelFolder);
        return nullptr;
    }
    if (!setGrammar(decoder, grammar) || ps_set_search(decoder, "commands") != 0) {
        ps_free(decoder);
        error = QStringLiteral("the recognition grammar does not fit the speech model");
        return nullptr;
    }
    return std::unique_ptr<Recogniser>(new Recogniser(decoder));
}

namespace {

constexpr qsizetype leadBytes = 16000 * 2 * 3 / 10; // 300 ms

double level(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    if (count == 0)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count)) / 32768.0;
}

} // namespace

static_assert(std::is_same_v<mfcc_t, float>, "the decoder's features are floating point");

Recogniser::Recogniser(ps_decoder_s* decoder) : m_decoder(decoder)
{
    const cmn_t* cmn = ps_get_feat(m_decoder)->cmn_struct;
    m_initialMeans.assign(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
}

void Recogniser::resetChannelEstimate()
{
    // The decoder adapts its estimate of the channel (the cepstral means) to each utterance and
    // carries it into the next; a turn after a different voice or a noise would start from a
    // wrong one. Each turn starts where a new decoder starts.
    cmn_t* cmn = ps_get_feat(m_decoder)->cmn_struct;
    std::copy(m_initialMeans.begin(), m_initialMeans.end(), cmn->cmn_mean);
    std::fill(cmn->sum, cmn->sum + cmn->veclen, 0.0f);
    cmn->nframe = 0;
}

Recogniser::~Recogniser()
{
    if (m_decoding)
        ps_end_utt(m_decoder);
    ps_free(m_decoder);
}

void Recogniser::begin()
{
    if (m_decoding)
        ps_end_utt(m_decoder);
    m_decoding = false;
    m_lead.clear();
    m_open = true;
}

QString Recogniser::feed(const QByteArray& pcm)
{
    if (!m_open)
        return {};
    if (!m_decoding) {
        if (level(pcm) < voiceLevel) {
            m_lead.append(pcm);
            if (m_lead.size() > leadBytes)
                m_lead.remove(0, m_lead.size() - leadBytes);
            return {};
        }
        resetChannelEstimate();
        m_decoding = ps_start_utt(m_decoder) == 0;
        if (!m_decoding)
            return {};
        decode(m_lead);
        m_lead.clear();
    }
    decode(pcm);
    return hypothesis();
}

void Recogniser::decode(const QByteArray& pcm)
{
    if (pcm.size() < 2)
        return;
    ps_process_raw(m_decoder, reinterpret_cast<const int16*>(pcm.constData()),
                   size_t(pcm.size() / 2), FALSE, FALSE);
}

QString Recogniser::finish()
{
    m_open = false;
    m_lead.clear();
    if (!m_decoding)
        return {};
    ps_end_utt(m_decoder);
    m_decoding = false;
    return hypothesis();
}

QString Recogniser::hypothesis() const
{
    const char* words = ps_get_hyp(m_decoder, nullptr);
    return words ? QString::fromUtf8(words).simplified() : QString();
}

} // namespace quillmark::gateway::live
