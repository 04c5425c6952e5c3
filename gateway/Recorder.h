#pragma once

#include <QFile>
#include <QString>

namespace quillmark::gateway {

/// Writes every message the gateway receives, in arrival order, as JSON lines:
///   {"connection":1,"seq":3,"kind":"text","receivedNs":...,"message":"{...}"}
///   {"connection":1,"seq":4,"kind":"binary","receivedNs":...,"size":3200,"checksum":"..."}
/// `receivedNs` is the monotonic clock in nanoseconds; each line is flushed at once.
class Recorder {
public:
    bool open(const QString& path, QString& error);
    bool isOpen() const { return m_file.isOpen(); }

    void text(int connection, const QString& message);
    void binary(int connection, const QByteArray& bytes);
    /// Marks the start and end of a connection (kinds "open" and "closed").
    void event(int connection, const QString& kind);

private:
    void write(const QByteArray& line);

    QFile m_file;
    qint64 m_sequence = 0;
};

} // namespace quillmark::gateway
