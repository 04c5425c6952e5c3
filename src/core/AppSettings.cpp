/*
 * Reads and writes the user's settings through one QSettings, either the native per-user store or
 * a given INI file. Each getter checks what is stored and falls back to a default rather than
 * passing on a malformed value: the backend URL, the theme and the hot key are validated, and
 * booleans are read leniently by boolValue. Setters write their value straight through without
 * checking it.
 */
#include "core/AppSettings.h"

#include "core/HotkeyBinding.h"

namespace quillmark {

AppSettings::AppSettings()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Quillmark"),
                                             QStringLiteral("Quillmark")))
{
}

AppSettings::AppSettings(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

QUrl AppSettings::productionBackendURL()
{
    // The address comes from the build-time macro QUILLMARK_PRODUCTION_GATEWAY_URL, pasted in as a
    // string literal.
    return QUrl(QStringLiteral(QUILLMARK_PRODUCTION_GATEWAY_URL));
}

QUrl AppSettings::backendURL() const
{
    const QVariant stored = m_settings->value(SettingsKey::backendURL);
    // An absent key yields an invalid QVariant, and a value stored as a list or number is not a
    // QString either; both give the production endpoint.
    if (stored.typeId() != QMetaType::QString)
        return productionBackendURL();
    // Surrounding whitespace is dropped, and StrictMode makes a malformed address invalid instead
    // of letting it be repaired leniently.
    const QUrl url(stored.toString().trimmed(), QUrl::StrictMode);
    const bool usable =
        url.isValid() && (url.scheme() == u"ws" || url.scheme() == u"wss") && !url.host().isEmpty();
    return usable ? url : productionBackendURL();
}

ThemePreference AppSettings::themePreference() const
{
    const QVariant stored = m_settings->value(SettingsKey::themePreference);
    if (stored.typeId() != QMetaType::QString)
        return ThemePreference::system;
    // Raw text that names no known preference also falls back to system.
    return themePreferenceFromRaw(stored.toString()).value_or(ThemePreference::system);
}

void AppSettings::setThemePreference(ThemePreference preference)
{
    m_settings->setValue(SettingsKey::themePreference, rawValue(preference));
}

bool AppSettings::autoListen() const
{
    return boolValue(SettingsKey::autoListen, true);
}

void AppSettings::setAutoListen(bool enabled)
{
    m_settings->setValue(SettingsKey::autoListen, enabled);
}

bool AppSettings::screenVisionEnabled() const
{
    return boolValue(SettingsKey::screenVisionEnabled, false);
}

void AppSettings::setScreenVisionEnabled(bool enabled)
{
    m_settings->setValue(SettingsKey::screenVisionEnabled, enabled);
}

bool AppSettings::didOnboard() const
{
    return boolValue(SettingsKey::didOnboard, false);
}

void AppSettings::setDidOnboard(bool done)
{
    m_settings->setValue(SettingsKey::didOnboard, done);
}

QString AppSettings::inputDeviceUID() const
{
    return m_settings->value(SettingsKey::inputDeviceUID).toString();
}

void AppSettings::setInputDeviceUID(const QString& uid)
{
    m_settings->setValue(SettingsKey::inputDeviceUID, uid);
}

QString AppSettings::outputDeviceUID() const
{
    return m_settings->value(SettingsKey::outputDeviceUID).toString();
}

void AppSettings::setOutputDeviceUID(const QString& uid)
{
    m_settings->setValue(SettingsKey::outputDeviceUID, uid);
}

bool AppSettings::boolValue(const QString& key, bool fallback) const
{
    // The presence check comes first, so an absent key gives `fallback` and not the false of the
    // default branch.
    if (!m_settings->contains(key))
        return fallback;
    const QVariant stored = m_settings->value(key);
    // An INI file stores every value as text, so booleans read back from it arrive as QString;
    // typed booleans and numbers come from the native store.
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // Example: 2 or 0.5 is true, 0 is false.
        return stored.toDouble() != 0;
    case QMetaType::QString: {
        // Case and surrounding spaces are ignored, so " YES " and "True" are both true.
        const QString text = stored.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
        bool isNumber = false;
        // "1" parses as a non-zero number and is true; "0" is false; "no" and "false" are not
        // numbers and are false.
        const double number = text.toDouble(&isNumber);
        return isNumber && number != 0;
    }
    default:
        // Any other stored type, such as a list, is false.
        return false;
    }
}

QString AppSettings::hotkey() const
{
    const QString stored = m_settings->value(SettingsKey::hotkey).toString();
    // The stored text is returned only when HotkeyBinding::refusal finds nothing against it;
    // otherwise the default binding is.
    return HotkeyBinding::refusal(stored).isEmpty() ? stored : HotkeyBinding::defaultText();
}

void AppSettings::setHotkey(const QString& binding)
{
    // Stored unchecked; AppState::setHotkey validates a binding before it gets here.
    m_settings->setValue(SettingsKey::hotkey, binding);
}

} // namespace quillmark
