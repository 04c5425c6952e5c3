#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quillmark::gateway {

/// One step the gateway takes towards a client: send something, wait, or inject a fault.
struct Action {
    enum class Kind {
        sendEvent,   ///< a JSON event (`event`)
        sendText,    ///< raw text, JSON or not (`text`)
        sendLarge,   ///< an assistant_text event of `size` bytes
        speech,      ///< raw PCM from `file` in chunks of `chunkSizes`, paced at `sampleRate`
        wait,        ///< `milliseconds`
        close,       ///< a close frame with `code` and `reason`
        drop,        ///< the TCP connection is cut without a close frame
        stopReading, ///< the gateway stops reading the connection
    };
    Kind kind = Kind::wait;
    QJsonObject event;
    QString text;
    qint64 size = 0;
    QString file;
    QList<qint64> chunkSizes;
    int sampleRate = 24000;
    bool realtime = true;
    int milliseconds = 0;
    int code = 1000;
    QString reason;
};

using Actions = QList<Action>;

/// What the gateway does after each kind of client message. Audio triggers count the binary
/// messages received since the turn's hello (or since the connection opened).
struct Scenario {
    Actions afterConnect;
    Actions afterHello;
    QMap<qint64, Actions> afterAudioFrames; ///< after exactly that many frames
    qint64 everyAudioFrames = 0;            ///< also after every multiple of this many frames
    Actions everyAudioFramesActions;
    Actions afterEndAudio;
    Actions afterText;
    Actions afterBargeIn;

    /// Reads a scenario file; relative speech files are taken from the file's folder.
    static std::optional<Scenario> load(const QString& path, QString& error);
    /// Parses a scenario object.
    static std::optional<Scenario> parse(const QJsonObject& object, const QString& baseFolder,
                                         QString& error);
};

} // namespace quillmark::gateway
