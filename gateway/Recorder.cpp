/*
 * Turns each received message or connection event into one JSON line in the recording file. open
 * must succeed first; until then, and after a failed open, text, binary and event return without
 * writing and without advancing the sequence number. The sequence number is shared by all
 * connections, so lines from different connections can still be put in order.
 */
#include "Recorder.h"

#include "Checksum.h"
#include "wire/JsonLine.h"

#include <chrono>

namespace quillmark::gateway {

namespace {

qint64 monotonicNs()
{
    // steady_clock is monotonic, so receivedNs gives intervals between lines, not wall-clock
    // times.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool Recorder::open(const QString& path, QString& error)
{
    m_file.setFileName(path);
    // Truncate starts each run with an empty file; Unbuffered hands each write to the device
    // instead of holding it in a Qt buffer.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void Recorder::text(int connection, const QString& message)
{
    if (!isOpen())
        return;
    write(JsonLine()
              .add(u"connection", connection)
              .add(u"seq", ++m_sequence)
              .add(u"kind", QStringLiteral("text"))
              .add(u"receivedNs", monotonicNs())
              .add(u"message", message)
              .toJson());
}

void Recorder::binary(int connection, const QByteArray& bytes)
{
    if (!isOpen())
        return;
    write(JsonLine()
              .add(u"connection", connection)
              .add(u"seq", ++m_sequence)
              .add(u"kind", QStringLiteral("binary"))
              .add(u"receivedNs", monotonicNs())
              .add(u"size", bytes.size())
              .add(u"checksum", checksum(bytes))
              .toJson());
}

void Recorder::event(int connection, const QString& kind)
{
    if (!isOpen())
        return;
    write(JsonLine()
              .add(u"connection", connection)
              .add(u"seq", ++m_sequence)
              .add(u"kind", kind)
              .add(u"receivedNs", monotonicNs())
              .toJson());
}

void Recorder::write(const QByteArray& line)
{
    m_file.write(line + '\n');
}

} // namespace quillmark::gateway
