#pragma once

#include "desktop/InputPorts.h"

#include <array>
#include <chrono>

namespace quillmark {

/// The clipboard and the primary selection through QClipboard: every data format of their
/// content is saved and put back. On X11 the content lives as long as the program that set it.
/// Needs a QGuiApplication.
class QtClipboard final : public ClipboardPort {
public:
    /// The longest time a snapshot spends asking the selection's owner for its formats; what has
    /// not come by then is left out. (Each single request is also bounded, by Qt, at 5 s.)
    static constexpr std::chrono::milliseconds snapshotBudget{1000};

    std::optional<ClipboardContent> snapshot(Selection selection) override;
    void setText(Selection selection, const QString& text) override;
    bool holdsOwnText(Selection selection) override;
    void restore(Selection selection, const std::optional<ClipboardContent>& content) override;

private:
    std::array<QString, 2> m_ownText; ///< by Selection
};

/// Whether a format a selection's owner offers is X selection bookkeeping rather than data: the
/// list of targets, the timestamp, the requests for several targets at once or for saving, the
/// incremental transfer's type, and the targets whose request changes the owner's content
/// (DELETE, INSERT_SELECTION, INSERT_PROPERTY).
bool isSelectionBookkeeping(const QString& format);

} // namespace quillmark
