#pragma once

namespace quillmark {

/// The highlight drawn around a region of the screen. Main thread.
class HighlightShowing {
public:
    virtual ~HighlightShowing() = default;

    /// Shows or moves the one highlight; x, y, width and height are fractions of the main
    /// screen with the origin at its top left. Restarts the hide timer.
    virtual void show(double x, double y, double width, double height, double durationMs) = 0;
};

} // namespace quillmark
