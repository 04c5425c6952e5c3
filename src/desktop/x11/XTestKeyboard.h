#pragma once

#include "desktop/InputPorts.h"

#include <QTimer>

#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

/// Synthetic key events through the X server's XTEST extension, on a connection of its own.
/// A key on the current layout is pressed with its keycode and the Shift it needs there, so
/// other layouts type correctly; a character the layout does not have is typed by binding its
/// keysym to a spare keycode for the press. Spare keycodes are used in turn and given back
/// 250 ms after the last use, so that a client that is a little behind still reads the binding
/// its key event was made with. Main thread.
class XTestKeyboard final : public KeyboardPort {
public:
    XTestKeyboard();
    ~XTestKeyboard() override;
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isAvailable() override { return m_display && m_xtest; }
    void pressKey(quint32 keysym, KeyModifier modifiers) override;
    void typeCharacter(const QString& cluster) override;

    /// The keysym that types one code point.
    static quint32 keysymFor(char32_t codePoint);

private:
    struct Location {
        unsigned keycode = 0;
        bool shift = false;
    };
    std::optional<Location> locate(quint32 keysym);
    unsigned bindSpare(quint32 keysym);
    void releaseSpares();
    void press(unsigned keycode, KeyModifier modifiers);
    void sendModifiers(KeyModifier modifiers, bool down);

    Display* m_display = nullptr;
    bool m_xtest = false;
    int m_minKeycode = 8;
    int m_maxKeycode = 255;
    std::vector<unsigned> m_spares; ///< keycodes without symbols, found at start
    std::vector<bool> m_spareBound;
    size_t m_nextSpare = 0;
    QTimer m_releaseTimer;
};

} // namespace quillmark
