#pragma once

typedef struct _XDisplay Display;

namespace quillmark {

/// A window of another client can vanish between two requests, and Xlib's default error handler
/// would end the process: X errors are ignored for the trap's scope, and only there. Main
/// thread (the handler is the process's).
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

private:
    Display* m_display;
    void* m_previous;
};

} // namespace quillmark
