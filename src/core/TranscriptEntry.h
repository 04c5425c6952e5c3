#pragma once

#include "wire/TypeFormat.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quillmark {

/// One row of the conversation.
struct TranscriptEntry {
    enum class Role { user, assistant };
    enum class Kind { message, typed };

    QUuid id;
    Role role = Role::user;
    QString text;
    bool isFinal = false;
    Kind kind = Kind::message;
    std::optional<QString> typedLabel; ///< typed notes only
    QString typedContent;              ///< typed notes only: the full text that was typed
    TypeFormat typedFormat = TypeFormat::plaintext;
    bool expanded = false;
    /// Typed notes only: the text could not be typed (the user's window could not be reached).
    bool notTyped = false;

    /// A speech or chat row with a fresh id.
    static TranscriptEntry message(Role role, QString text, bool isFinal)
    {
        return {QUuid::createUuid(), role, std::move(text),       isFinal, Kind::message,
                std::nullopt,        {},   TypeFormat::plaintext, false};
    }

    bool operator==(const TranscriptEntry&) const = default;
};

} // namespace quillmark
