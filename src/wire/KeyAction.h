#pragma once

#include <QList>
#include <QString>

namespace quillmark {

/// One key press that the gateway asks for.
struct KeyAction {
    QString key;           ///< never empty: the key's name or character as the gateway sent it
    QStringList modifiers; ///< modifier names in the order received
    int repeatCount = 1;   ///< at least 1

    bool operator==(const KeyAction&) const = default;
};

} // namespace quillmark
