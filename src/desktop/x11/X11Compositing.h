#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

typedef struct _XDisplay Display;

namespace quillmark {

/// Whether a compositing manager runs on the X screen: one owns the _NET_WM_CM_S<screen>
/// selection. It can start and end at any time; each change is reported through `onChange`.
/// Without an X server nothing runs. Main thread.
class X11Compositing final : public QObject {
    Q_OBJECT
public:
    X11Compositing();
    ~X11Compositing() override;

    bool isRunning() const { return m_running; }
    std::function<void()> onChange;

private:
    void readEvents();
    bool ownerExists();

    Display* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    unsigned long m_selection = 0;
    int m_fixesEventBase = 0;
    bool m_running = false;
};

} // namespace quillmark
