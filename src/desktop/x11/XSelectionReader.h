#pragma once

#include "desktop/InputPorts.h"

#include <QDeadlineTimer>

#include <optional>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark {

/// Reads what another program holds in an X selection, on a connection of its own: the owner's
/// list of targets first, then each data format `snapshotFormats` picks from it, the text first,
/// one after the other, into a window made for the one reading. It waits for the owner's answers
/// with poll() on that connection alone, until one deadline for the whole reading, so an owner
/// that answers slowly, or never, costs no more than that; each format may take only its share of
/// the time left, so that one slow format does not starve the others. Incremental (INCR)
/// transfers are followed to their end within the format's share. Main thread; blocks it while it
/// waits.
class XSelectionReader {
public:
    XSelectionReader() = default;
    ~XSelectionReader();
    XSelectionReader(const XSelectionReader&) = delete;
    XSelectionReader& operator=(const XSelectionReader&) = delete;

    /// The data of `selection` ("CLIPBOARD" or "PRIMARY") that came before `deadline`; empty when
    /// the selection has no owner. Nothing when what it holds could not be read: its owner did
    /// not list its targets in time, or none of the formats it offers came (or there is no X
    /// display).
    std::optional<ClipboardContent> read(const char* selection, const QDeadlineTimer& deadline);

private:
    /// One answer of the owner: the property's type, its format (8, 16, 32) and its data.
    struct Answer {
        unsigned long type = 0;
        int format = 8;
        QByteArray bytes;
    };

    bool open();
    std::optional<Answer> convert(unsigned long window, unsigned long selection,
                                  unsigned long target, const QDeadlineTimer& deadline);
    std::optional<Answer> takeProperty(unsigned long window);
    std::optional<Answer> readIncrementally(unsigned long window, const QDeadlineTimer& deadline);
    /// Waits for an event that `wanted` accepts, dropping the others (answers to earlier
    /// readings among them); false when the deadline came first.
    template <typename Wanted> bool waitFor(const QDeadlineTimer& deadline, Wanted wanted);
    std::vector<QString> names(const std::vector<unsigned long>& atoms);

    Display* m_display = nullptr;
    bool m_tried = false;
    unsigned long m_targets = 0;
    unsigned long m_incremental = 0;
    unsigned long m_property = 0;
};

} // namespace quillmark
