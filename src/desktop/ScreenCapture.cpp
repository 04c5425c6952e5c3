#include "desktop/ScreenCapture.h"

#include "desktop/ScreenshotFormat.h"
#include "desktop/x11/PointerImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace quillmark {

ScreenCapture::ScreenCapture(Scheduler& scheduler) : m_scheduler(scheduler) {}

bool ScreenCapture::hasPermission()
{
    return QGuiApplication::platformName() == u"xcb";
}

QImage ScreenCapture::capture()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !hasPermission())
        return {};
    const QRect area = screen->geometry();
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(1);
    if (const std::optional<PointerImage> pointer = PointerImage::current()) {
        QPainter painter(&image);
        painter.drawImage(pointer->topLeft - area.topLeft(), pointer->image);
    }
    const QSize size = screenshot::captureSize(image.size());
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void ScreenCapture::screenshotBase64(std::function<void(std::optional<QString>)> done)
{
    m_scheduler.post([this, alive = std::weak_ptr<int>(m_lifetime), done = std::move(done)] {
        if (alive.expired())
            return;
        const QByteArray text = screenshot::jpegBase64(capture());
        done(text.isEmpty() ? std::nullopt : std::optional(QString::fromLatin1(text)));
    });
}

} // namespace quillmark
