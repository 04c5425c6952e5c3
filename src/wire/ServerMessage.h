#pragma once

#include "wire/BillingInfo.h"
#include "wire/KeyAction.h"
#include "wire/TypeFormat.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

namespace quillmark {

/// Everything the gateway sends as a JSON text message, decoded.
class ServerMessage {
public:
    struct Ready {
        QString userId;
        QString sessionId;
        bool operator==(const Ready&) const = default;
    };
    struct Transcript {
        QString text;
        bool isFinal = false;
        bool operator==(const Transcript&) const = default;
    };
    struct AssistantText {
        QString text;
        bool operator==(const AssistantText&) const = default;
    };
    struct SpeakStart {
        QString utteranceId;
        int sampleRate = 24000;
        QString encoding;
        bool operator==(const SpeakStart&) const = default;
    };
    struct SpeakEnd {
        QString utteranceId;
        bool operator==(const SpeakEnd&) const = default;
    };
    struct Type {
        QString text;
        TypeFormat format = TypeFormat::plaintext;
        std::optional<QString> label; ///< absent or non-empty
        bool operator==(const Type&) const = default;
    };
    struct Key {
        QList<KeyAction> actions;
        bool operator==(const Key&) const = default;
    };
    struct Highlight {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double durationMs = 2500;
        bool operator==(const Highlight&) const = default;
    };
    struct Notify {
        QString title;
        QString body;
        bool spoken = false;
        bool operator==(const Notify&) const = default;
    };
    struct Billing {
        BillingInfo info;
        bool operator==(const Billing&) const = default;
    };
    struct Error {
        QString code;
        QString message;
        bool operator==(const Error&) const = default;
    };
    /// Carries the unrecognised type name, or the whole raw message when it had no usable type.
    struct Unknown {
        QString payload;
        bool operator==(const Unknown&) const = default;
    };
    struct Pong {
        bool operator==(const Pong&) const = default;
    };

    using Value = std::variant<Ready, Transcript, AssistantText, SpeakStart, SpeakEnd, Type, Key,
                               Highlight, Notify, Billing, Error, Unknown, Pong>;

    template <typename Case>
    requires(!std::is_same_v<std::remove_cvref_t<Case>, ServerMessage> &&
             std::is_constructible_v<Value, Case>)
        ServerMessage(Case value) // NOLINT(google-explicit-constructor): a case is a message
        : m_value(std::move(value))
    {
    }

    /// Decodes the bytes of one text message. Total: malformed input gives `Unknown`, missing or
    /// mistyped members take their defaults. Safe on any bytes.
    static ServerMessage decode(QByteArrayView bytes);

    const Value& value() const { return m_value; }
    template <typename Case> const Case* as() const { return std::get_if<Case>(&m_value); }

    /// The case's name as the core calls it, e.g. "speakStart".
    QString caseName() const;

    bool operator==(const ServerMessage&) const = default;

private:
    Value m_value;
};

} // namespace quillmark
