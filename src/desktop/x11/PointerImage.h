#pragma once

#include <QImage>
#include <QPoint>

#include <optional>

namespace quillmark {

/// The mouse pointer as the X server shows it now (XFixes): its image and where its top-left
/// corner is on the screen.
struct PointerImage {
    QImage image;
    QPoint topLeft;

    /// Nothing when not on X11 or the server has no XFixes.
    static std::optional<PointerImage> current();
};

} // namespace quillmark
