#pragma once

#include <QIcon>
#include <QImage>

namespace quillmark {

/// The status item's image, drawn at run time: on an 18×18 square (times `scale`), a white disc
/// inset by half a unit on every side and the product's initial "Q" in a bold 12-unit font in
/// black, centred by its measured size. Not a symbolic icon: it keeps its colours on light and
/// dark panels.
QImage drawStatusIcon(int scale);

/// The icon with its 1× and 2× images.
QIcon statusIcon();

} // namespace quillmark
