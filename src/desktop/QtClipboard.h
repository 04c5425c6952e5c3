#pragma once

#include "desktop/InputPorts.h"
#include "desktop/SelectionFormats.h"
#include "desktop/x11/XSelectionReader.h"

#include <array>
#include <chrono>

namespace quillmark {

/// The clipboard and the primary selection through QClipboard: every data format of their
/// content is saved and put back. Another program's content is read on an X connection of its
/// own (`XSelectionReader`), which bounds the wait for it. On X11 the content lives as long as
/// the program that set it. Needs a QGuiApplication on X11.
class QtClipboard final : public ClipboardPort {
public:
    void setText(Selection selection, const QString& text) override;
    bool holdsOwnText(Selection selection) override;
    void restore(Selection selection, const std::optional<ClipboardContent>& content) override;

private:
    std::optional<ClipboardContent> readSelection(Selection selection,
                                                  const QDeadlineTimer& deadline) override;

    std::array<QString, 2> m_ownText; ///< by Selection
    XSelectionReader m_reader;
};

} // namespace quillmark
