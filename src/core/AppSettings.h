#pragma once

#include "core/ThemePreference.h"

#include <QSettings>
#include <QString>
#include <QUrl>

#include <memory>

namespace quillmark {

/// The user-settings keys of the application.
namespace SettingsKey {
inline const QString themePreference = QStringLiteral("themePreference");
inline const QString autoListen = QStringLiteral("autoListen");
inline const QString screenVisionEnabled = QStringLiteral("screenVisionEnabled");
inline const QString backendURL = QStringLiteral("backendURL");
inline const QString didOnboard = QStringLiteral("quillmark.didOnboard");
inline const QString inputDeviceUID = QStringLiteral("inputDeviceUID");
inline const QString outputDeviceUID = QStringLiteral("outputDeviceUID");
inline const QString orbOrigin = QStringLiteral("quillmark.orbOrigin");
inline const QString hotkey = QStringLiteral("hotkey");
} // namespace SettingsKey

/// The user's settings, read and written through QSettings. Main thread.
class AppSettings {
public:
    /// The user's settings file (~/.config/Quillmark/Quillmark.conf).
    AppSettings();
    /// The settings in an INI file at `filePath`.
    explicit AppSettings(const QString& filePath);

    /// The gateway endpoint: the stored "backendURL" when it is a ws:// or wss:// address with a
    /// host, the production endpoint otherwise.
    QUrl backendURL() const;
    /// The production endpoint (a build setting).
    static QUrl productionBackendURL();

    /// "light" and "dark" name themselves; anything else, or nothing, is `system`.
    ThemePreference themePreference() const;
    void setThemePreference(ThemePreference preference);

    /// True when absent.
    bool autoListen() const;
    void setAutoListen(bool enabled);

    /// False when absent.
    bool screenVisionEnabled() const;
    void setScreenVisionEnabled(bool enabled);

    /// False when absent.
    bool didOnboard() const;
    void setDidOnboard(bool done);

    /// The chosen microphone's and speaker's persistent ids; empty for the system default.
    QString inputDeviceUID() const;
    void setInputDeviceUID(const QString& uid);
    QString outputDeviceUID() const;
    void setOutputDeviceUID(const QString& uid);

    /// The global hot key as portable text ("Alt+Space", "Ctrl+Alt+K"); the default binding when
    /// absent or when the stored text is no usable combination.
    QString hotkey() const;
    void setHotkey(const QString& binding);

    /// Reads a stored boolean leniently: a boolean, "true"/"yes"/"1" in any letter case, or a
    /// non-zero number is true; any other stored value is false; `fallback` when absent.
    bool boolValue(const QString& key, bool fallback) const;

    QSettings& store() { return *m_settings; }

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace quillmark
