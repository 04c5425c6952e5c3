#pragma once

#include "core/IntroSpeaking.h"

#include <QObject>
#include <QPointer>

class QTextToSpeech;

namespace quillmark {

/// The introduction spoken through Qt TextToSpeech, with the flite engine where it is installed
/// (it needs no speech daemon) and otherwise the first engine Qt offers. The engine is loaded at
/// each `speak` and let go once the utterance has ended or been stopped, so that no idle sound
/// stream stays open (it would keep the sound server from suspending the output). With no engine,
/// no voice or no sound output nothing fails: nothing is heard and `isSpeaking()` is false. Main
/// thread.
class QtIntroSpeech final : public QObject, public IntroSpeaking {
    Q_OBJECT

public:
    static QString preferredEngine() { return QStringLiteral("flite"); }

    /// The engine's rate (-1 slowest, 0 its default, 1 fastest) that speaks `rateFactor` times
    /// as fast as its default. flite stretches each sound's duration by 1 - 2r for a rate r below
    /// 0 and by 1 - r * 4/7 above it, so the inverse of 1/factor is taken; other engines are taken
    /// to scale linearly (r = factor - 1). Out-of-range factors give the nearest end.
    static double engineRate(const QString& engine, double rateFactor);

    /// `engine` empty: the preferred engine where installed, else Qt's default.
    explicit QtIntroSpeech(QString engine = {}, QObject* parent = nullptr);
    ~QtIntroSpeech() override;

    void speak(const QString& text, const QString& language, double rateFactor) override;
    bool isSpeaking() override;
    void stopImmediately() override;

    /// The engine last loaded, empty until the first `speak` or when none could be loaded.
    QString engineName() const { return m_engineName; }

private:
    bool ensureEngine();
    void releaseEngine();

    QString m_requestedEngine;
    QPointer<QTextToSpeech> m_speech;
    QString m_engineName;
    bool m_engineTried = false;
    /// From `speak` until the engine reports that the utterance ended (or failed), or until
    /// `stopImmediately`.
    bool m_utterancePending = false;
};

} // namespace quillmark
