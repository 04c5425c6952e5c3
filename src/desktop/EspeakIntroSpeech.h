#pragma once

#include "core/IntroSpeaking.h"

#include <QObject>
#include <QString>

#include <memory>

class QProcess;

namespace quillmark {

/// The introduction spoken by espeak-ng, run as a program of its own that plays into the
/// desktop's sound server. Stopping ends that program, so the voice stops at once and nothing of
/// the speech engine runs inside Quillmark. Without the program or without a sound server nothing
/// fails: nothing is heard and `isSpeaking()` turns false once the program has ended. Main
/// thread.
class EspeakIntroSpeech final : public QObject, public IntroSpeaking {
    Q_OBJECT

public:
    /// The speaking rate in words a minute for `rateFactor` times espeak-ng's default (175),
    /// within what it accepts (80 to 450).
    static int wordsPerMinute(double rateFactor);
    /// The voice for a BCP 47 language tag ("en-US" gives "en-us").
    static QString voiceFor(const QString& language);

    /// `program`: the espeak-ng to run (found on the PATH by default).
    explicit EspeakIntroSpeech(QString program = QStringLiteral("espeak-ng"),
                               QObject* parent = nullptr);
    ~EspeakIntroSpeech() override;

    void speak(const QString& text, const QString& language, double rateFactor) override;
    bool isSpeaking() override;
    void stopImmediately() override;

    /// The process id of the voice speaking now, 0 when none.
    qint64 voiceProcessId() const;

private:
    QString m_program;
    std::unique_ptr<QProcess> m_voice;
};

} // namespace quillmark
