#pragma once

#include <QString>

#include <variant>

namespace quillmark {

/// A service failure, carrying the description that the user is shown.
struct Failure {
    QString description;
    bool operator==(const Failure&) const = default;
};

/// A bearer token, or why none could be had.
using TokenResult = std::variant<QString, Failure>;

} // namespace quillmark
