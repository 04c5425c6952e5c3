#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

/// The record, in a property of the root window, of the keycodes that Quillmark's keyboards have
/// lent to characters: the owner, the keycode and the key symbol bound to it. The owner is a
/// window of the lending connection, which the X server destroys when that connection ends,
/// however it ends: so a keyboard that starts can give back what one that was killed left bound,
/// and any keyboard can tell keys lent for a while from the keys of the layout.
///
/// The lending keyboard reads and writes the record with the server grabbed, in the grab of the
/// change of the map that it records. Main thread.
class LentKeycodes {
public:
    struct Entry {
        unsigned long owner = 0;
        unsigned keycode = 0;
        unsigned long keysym = 0;
        bool operator==(const Entry&) const = default;
    };

    /// Creates the owner window of this keyboard (never shown).
    explicit LentKeycodes(Display* display);
    ~LentKeycodes();
    LentKeycodes(const LentKeycodes&) = delete;
    LentKeycodes& operator=(const LentKeycodes&) = delete;

    /// The owner that stands for this keyboard.
    unsigned long owner() const { return m_owner; }
    /// Every entry of the record.
    std::vector<Entry> read();
    /// Replaces the record (an empty one deletes the property).
    void write(const std::vector<Entry>& entries);
    /// Whether the connection of `owner` is still there.
    bool isLive(unsigned long owner);

private:
    Display* m_display;
    unsigned long m_property = 0;
    unsigned long m_owner = 0;
};

} // namespace quillmark
