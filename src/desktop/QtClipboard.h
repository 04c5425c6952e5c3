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
    /// The longest time a snapshot waits for the selection's owner, all its formats together;
    /// what has not come by then is left out.
    static constexpr std::chrono::milliseconds snapshotBudget{1000};

    std::optional<ClipboardContent> snapshot(Selection selection) override;
    void setText(Selection selection, const QString& text) override;
    bool holdsOwnText(Selection selection) override;
    void restore(Selection selection, const std::optional<ClipboardContent>& content) override;

private:
    std::array<QString, 2> m_ownText; ///< by Selection
    XSelectionReader m_reader;
};

} // namespace quillmark
