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
/// Beside it, in a second property, the windows that were sent key events on the keys of an owner
/// (`Reader`): while one of them is there it may still read those events, with the map as it is
/// then, so the keys stay as they are even once their owner is gone.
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
    struct Reader {
        unsigned long owner = 0;
        unsigned long window = 0;
        bool operator==(const Reader&) const = default;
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
    /// The windows that may read events on the keys of their owners.
    std::vector<Reader> readers();
    /// Replaces them (none deletes the property).
    void writeReaders(const std::vector<Reader>& readers);
    /// Whether the connection of `owner` is still there.
    bool isLive(unsigned long owner);
    /// Whether `window` is still there.
    bool exists(unsigned long window);

private:
    Display* m_display;
    std::vector<unsigned long> readItems(unsigned long property);
    void writeItems(unsigned long property, const std::vector<long>& items);

    unsigned long m_property = 0;
    unsigned long m_readersProperty = 0;
    unsigned long m_owner = 0;
};

} // namespace quillmark
