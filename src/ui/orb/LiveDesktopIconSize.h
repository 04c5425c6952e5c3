#pragma once

#include "ui/orb/DesktopIconSizeReading.h"

#include <QDBusConnection>
#include <QObject>

typedef struct _GSettings GSettings;

namespace quillmark::orb {

/// The desktop's icon size, from the first desktop that exposes one:
/// - GNOME's desktop icons, where their settings schema is installed: the "icon-size" name of
///   org.gnome.shell.extensions.ding, read through GSettings (no process, no bus call);
/// - Xfce's desktop: xfconf's "xfce4-desktop" /desktop-icons/icon-size, asked over the session
///   bus without starting xfconfd where it does not run.
/// Anything else answers nothing. Main thread.
class LiveDesktopIconSize final : public QObject, public DesktopIconSizeReading {
    Q_OBJECT
public:
    /// Asks Xfce's settings on `bus`.
    explicit LiveDesktopIconSize(const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~LiveDesktopIconSize() override;

    void read(std::function<void(std::optional<double>)> answer) override;

    /// The pixel size of a GNOME desktop icon size name ("tiny", "small", "standard", "large").
    static std::optional<double> gnomeIconSize(const QString& name);
    /// The time an unanswered bus call is given.
    static constexpr int busTimeoutMs = 2000;

private:
    QDBusConnection m_bus;
    GSettings* m_gnomeDesktopIcons = nullptr;
};

} // namespace quillmark::orb
