#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace quillmark {

/// The application-wide "toggle listening" request. Entry points outside the windows (the
/// desktop action, the command line of a second launch) post it; the conversation core
/// observes it. Main thread.
class ToggleListeningNotification {
public:
    static QString name() { return QStringLiteral("QuillmarkToggleListening"); }

    void observe(std::function<void()> observer) { m_observers.push_back(std::move(observer)); }

    void post() const
    {
        for (const auto& observer : m_observers)
            observer();
    }

private:
    std::vector<std::function<void()>> m_observers;
};

} // namespace quillmark
