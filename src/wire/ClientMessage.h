#pragma once

#include "wire/TypeFormat.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace quillmark {

/// Everything the application sends to the gateway as a JSON text message.
class ClientMessage {
public:
    struct Hello {
        QString sessionId;
        int sampleRate = 16000;
        QString encoding;
        TypeFormat format = TypeFormat::plaintext;
        bool operator==(const Hello&) const = default;
    };
    struct SetFormat {
        TypeFormat format = TypeFormat::plaintext;
        bool operator==(const SetFormat&) const = default;
    };
    struct Text {
        QString text;
        bool speak = true;
        bool operator==(const Text&) const = default;
    };
    struct Screen {
        QString imageBase64;
        bool operator==(const Screen&) const = default;
    };
    struct EndAudio {
        bool operator==(const EndAudio&) const = default;
    };
    struct BargeIn {
        bool operator==(const BargeIn&) const = default;
    };
    struct Ping {
        bool operator==(const Ping&) const = default;
    };

    using Value = std::variant<Hello, SetFormat, Text, Screen, EndAudio, BargeIn, Ping>;

    static ClientMessage hello(QString sessionId, int sampleRate, QString encoding,
                               TypeFormat format);
    static ClientMessage setFormat(TypeFormat format);
    static ClientMessage text(QString text, bool speak);
    static ClientMessage screen(QString imageBase64);
    static ClientMessage endAudio();
    static ClientMessage bargeIn();
    static ClientMessage ping();

    const Value& value() const { return m_value; }
    template <typename Case> const Case* as() const { return std::get_if<Case>(&m_value); }

    /// The wire name of the case, e.g. "end_audio".
    QString typeName() const;

    /// The UTF-8 bytes of the message's compact JSON object. Never fails: a writer error gives
    /// an empty byte sequence.
    QByteArray jsonData() const;

    bool operator==(const ClientMessage&) const = default;

private:
    explicit ClientMessage(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace quillmark
