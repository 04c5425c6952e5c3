#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

namespace quillmark {

/// Writes one compact JSON object with its members in the order they are added (QJsonObject
/// would sort them), so that printed lines read in a fixed, documented order.
class JsonLine {
public:
    JsonLine& add(QStringView key, const QJsonValue& value);
    /// Adds a member whose value is already serialized JSON.
    JsonLine& addRaw(QStringView key, const QByteArray& json);
    QByteArray toJson() const;

    /// A single JSON value, compact.
    static QByteArray serialize(const QJsonValue& value);

private:
    QByteArray m_members;
};

} // namespace quillmark
