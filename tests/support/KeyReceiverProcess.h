#pragma once

#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace quillmark::testing {

/// The key_receiver program (or its GTK counterpart): a text field in a process of its own that
/// reports what it holds and the key symbols of the key presses it gets.
class KeyReceiverProcess {
public:
    explicit KeyReceiverProcess(
        const QString& program, const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~KeyReceiverProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    KeyReceiverProcess(const KeyReceiverProcess&) = delete;
    KeyReceiverProcess& operator=(const KeyReceiverProcess&) = delete;

    /// Waits until the field has the keyboard focus.
    bool waitUntilReady()
    {
        return waitFor([&] { return read(), m_ready; }, std::chrono::seconds(10));
    }
    /// Waits until the field holds `expected`; returns what it holds then.
    QString waitForText(const QString& expected)
    {
        waitFor([&] { return read(), m_text == expected; }, std::chrono::seconds(10));
        return m_text;
    }
    /// Waits until the field holds at least `length` UTF-16 units.
    bool waitForLength(qsizetype length, std::chrono::milliseconds limit)
    {
        return waitFor([&] { return read(), m_text.size() >= length; }, limit);
    }
    const QString& text() const { return m_text; }
    /// The key symbol of every key press so far, in order.
    const QList<quint32>& keysyms()
    {
        read();
        return m_keysyms;
    }
    qint64 processId() const { return m_process.processId(); }

private:
    void read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "ready")
                m_ready = true;
            else if (line.startsWith("key "))
                m_keysyms.append(line.mid(4).toUInt(nullptr, 0));
            else
                m_text = QJsonDocument::fromJson("[" + line + "]").array().at(0).toString();
        }
    }

    QProcess m_process;
    bool m_ready = false;
    QString m_text;
    QList<quint32> m_keysyms;
};

} // namespace quillmark::testing
