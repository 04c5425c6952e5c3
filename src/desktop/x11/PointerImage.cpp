#include "desktop/x11/PointerImage.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quillmark {

std::optional<PointerImage> PointerImage::current()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        return std::nullopt;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    if (!cursor)
        return std::nullopt;
    // XFixes gives premultiplied ARGB, one pixel per unsigned long.
    QImage image(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cursor->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < cursor->width; ++x)
            line[x] = QRgb(cursor->pixels[y * cursor->width + x] & 0xffffffffUL);
    }
    const QPoint topLeft(cursor->x - cursor->xhot, cursor->y - cursor->yhot);
    XFree(cursor);
    return PointerImage{image, topLeft};
}

} // namespace quillmark
