#pragma once

#include "core/DesktopShortcutBinding.h"

#include <QString>

typedef struct _GSettingsBackend GSettingsBackend;

namespace quillmark {

/// A custom key binding in GNOME's keyboard settings (GSettings, the media-keys plugin's
/// relocatable custom-keybinding schema at a path of our own, listed in `custom-keybindings`
/// beside the user's own). Offered where the desktop is GNOME and the schemas are installed.
class GnomeCustomKeybinding final : public DesktopShortcutBinding {
public:
    static QString listSchema()
    {
        return QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
    }
    static QString bindingSchema()
    {
        return QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
    }
    static QString bindingPath()
    {
        return QStringLiteral(
            "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quillmark-toggle/");
    }
    static QString bindingName() { return QStringLiteral("Quillmark: toggle listening"); }

    /// `currentDesktop` is the `XDG_CURRENT_DESKTOP` list. The settings are the desktop's own
    /// (dconf on GNOME), or those kept in the key file `keyfile` where one is named.
    explicit GnomeCustomKeybinding(
        QString currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        const QString& keyfile = {});
    ~GnomeCustomKeybinding() override;
    GnomeCustomKeybinding(const GnomeCustomKeybinding&) = delete;
    GnomeCustomKeybinding& operator=(const GnomeCustomKeybinding&) = delete;

    bool available() override;
    std::optional<Failure> bind(const QString& accelerator, const QString& command) override;
    QString boundAccelerator() override;

private:
    QString m_currentDesktop;
    GSettingsBackend* m_backend = nullptr;
};

} // namespace quillmark
