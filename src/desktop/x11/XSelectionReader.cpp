#include "desktop/x11/XSelectionReader.h"

#include "desktop/SelectionFormats.h"
#include "desktop/x11/XErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>

namespace quillmark {

XSelectionReader::~XSelectionReader()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XSelectionReader::open()
{
    // Opened at the first reading: most selections Quillmark reads are its own.
    if (!m_tried) {
        m_tried = true;
        m_display = XOpenDisplay(nullptr);
        if (m_display) {
            m_targets = XInternAtom(m_display, "TARGETS", False);
            m_incremental = XInternAtom(m_display, "INCR", False);
            m_property = XInternAtom(m_display, "QUILLMARK_SELECTION", False);
        }
    }
    return m_display;
}

std::optional<ClipboardContent> XSelectionReader::read(const char* selection,
                                                       const QDeadlineTimer& deadline)
{
    if (!open())
        return std::nullopt;
    // An owner may list atoms that do not exist, or go away while it is asked.
    const XErrorTrap trap(m_display);
    const Atom selectionAtom = XInternAtom(m_display, selection, False);
    if (XGetSelectionOwner(m_display, selectionAtom) == None)
        return ClipboardContent();
    // A window for this reading only: an answer that comes after it gave up goes to a window
    // that is gone, not into the next reading.
    const Window window =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(m_display, window, PropertyChangeMask);

    std::optional<ClipboardContent> content;
    const std::optional<Answer> targets = convert(window, selectionAtom, m_targets, deadline);
    if (targets && targets->format == 32) {
        std::vector<unsigned long> atoms(size_t(targets->bytes.size()) / sizeof(quint32));
        for (size_t i = 0; i < atoms.size(); ++i)
            atoms[i] = reinterpret_cast<const quint32*>(targets->bytes.constData())[i];
        const std::vector<QString> targetNames = names(atoms);
        const QStringList offered(targetNames.begin(), targetNames.end());
        // The text first: it is what the user most likely copied.
        QList<SelectionFormat> wanted = snapshotFormats(offered);
        std::stable_partition(wanted.begin(), wanted.end(), [](const SelectionFormat& format) {
            return format.format == u"text/plain";
        });
        content = ClipboardContent();
        for (qsizetype i = 0; i < wanted.size() && !deadline.hasExpired(); ++i) {
            // Each format may take its share of the time left, so that one that is slow or never
            // comes leaves the others theirs.
            const QDeadlineTimer share(deadline.remainingTime() / (wanted.size() - i));
            const Atom target = atoms[size_t(offered.indexOf(wanted[i].target))];
            const std::optional<Answer> answer = convert(window, selectionAtom, target, share);
            if (!answer)
                continue;
            const std::vector<QString> type = names({answer->type});
            content->append(
                {wanted[i].format, savedBytes(wanted[i].format, type.front(), answer->bytes)});
        }
        // Offered, but nothing came: what it holds could not be read.
        if (content->isEmpty() && !wanted.isEmpty())
            content.reset();
    }
    XDestroyWindow(m_display, window);
    XFlush(m_display);
    return content;
}

std::optional<XSelectionReader::Answer> XSelectionReader::convert(unsigned long window,
                                                                  unsigned long selection,
                                                                  unsigned long target,
                                                                  const QDeadlineTimer& deadline)
{
    XDeleteProperty(m_display, window, m_property);
    XConvertSelection(m_display, selection, target, m_property, window, CurrentTime);
    XFlush(m_display);
    XSelectionEvent answer{};
    const bool answered = waitFor(deadline, [&](const XEvent& event) {
        if (event.type != SelectionNotify || event.xselection.requestor != window ||
            event.xselection.target != target)
            return false;
        answer = event.xselection;
        return true;
    });
    // No property: the owner cannot give this target.
    if (!answered || answer.property == None)
        return std::nullopt;
    std::optional<Answer> data = takeProperty(window);
    if (data && data->type == m_incremental)
        return readIncrementally(window, deadline);
    return data;
}

std::optional<XSelectionReader::Answer> XSelectionReader::takeProperty(unsigned long window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Read whole and deleted at once; deleting is also what asks an incremental transfer on.
    if (XGetWindowProperty(m_display, window, m_property, 0, LONG_MAX / 4, True, AnyPropertyType,
                           &type, &format, &count, &remaining, &data) != Success)
        return std::nullopt;
    if (type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Answer answer;
    answer.type = type;
    answer.format = format;
    // Xlib hands 32-bit items out as longs.
    if (format == 32) {
        answer.bytes.resize(qsizetype(count * sizeof(quint32)));
        for (unsigned long i = 0; i < count; ++i) {
            const auto item = quint32(reinterpret_cast<const unsigned long*>(data)[i]);
            std::memcpy(answer.bytes.data() + i * sizeof(quint32), &item, sizeof(item));
        }
    } else {
        answer.bytes = QByteArray(reinterpret_cast<const char*>(data),
                                  qsizetype(count * unsigned(format / 8)));
    }
    if (data)
        XFree(data);
    return answer;
}

std::optional<XSelectionReader::Answer>
XSelectionReader::readIncrementally(unsigned long window, const QDeadlineTimer& deadline)
{
    // The owner writes the data in pieces, each after the last one was deleted, and ends with an
    // empty one.
    Answer whole;
    for (;;) {
        const bool written = waitFor(deadline, [&](const XEvent& event) {
            return event.type == PropertyNotify && event.xproperty.window == window &&
                   event.xproperty.atom == m_property && event.xproperty.state == PropertyNewValue;
        });
        if (!written)
            return std::nullopt;
        const std::optional<Answer> piece = takeProperty(window);
        if (!piece)
            return std::nullopt;
        if (piece->bytes.isEmpty())
            return whole;
        whole.type = piece->type;
        whole.format = piece->format;
        whole.bytes += piece->bytes;
    }
}

template <typename Wanted>
bool XSelectionReader::waitFor(const QDeadlineTimer& deadline, Wanted wanted)
{
    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (wanted(event))
                return true;
        }
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
        if (::poll(&connection, 1, int(remaining)) < 0 && errno != EINTR)
            return false;
    }
}

std::vector<QString> XSelectionReader::names(const std::vector<unsigned long>& atoms)
{
    std::vector<QString> result(atoms.size());
    if (atoms.empty())
        return result;
    std::vector<Atom> list(atoms.begin(), atoms.end());
    std::vector<char*> texts(atoms.size(), nullptr);
    // An atom that does not exist has no name; the others still have theirs.
    XGetAtomNames(m_display, list.data(), int(list.size()), texts.data());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i]) {
            result[i] = QString::fromLatin1(texts[i]);
            XFree(texts[i]);
        }
    }
    return result;
}

} // namespace quillmark
