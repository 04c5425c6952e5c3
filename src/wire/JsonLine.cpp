/*
 * Builds a compact JSON object text member by member in a byte buffer, adding the braces only at
 * the end; serialize quotes every key and value.
 */
#include "wire/JsonLine.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quillmark {

QByteArray JsonLine::serialize(const QJsonValue& value)
{
    // Qt serializes documents only; write a one-element array and take its element.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // This drops the bracket bytes, so [true] gives true and ["a"] gives "a".
    return array.mid(1, array.size() - 2);
}

JsonLine& JsonLine::add(QStringView key, const QJsonValue& value)
{
    return addRaw(key, serialize(value));
}

JsonLine& JsonLine::addRaw(QStringView key, const QByteArray& json)
{
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += serialize(key.toString());
    m_members += ':';
    m_members += json;
    return *this;
}

QByteArray JsonLine::toJson() const
{
    return '{' + m_members + '}';
}

} // namespace quillmark
