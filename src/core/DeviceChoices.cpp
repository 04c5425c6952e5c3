/*
 * Keeps the microphone and speaker pickers in step with the system's device lists and the stored
 * choices. Setters write a choice straight into the settings. `refresh` reloads both lists and can
 * clear a stored choice whose device has gone.
 */
#include "core/DeviceChoices.h"

#include "core/AppSettings.h"
#include "core/AudioDeviceStatus.h"

#include <QVariantMap>

#include <algorithm>

namespace quillmark {

QString keptDeviceUid(const QString& stored, const QList<AudioDevice>& devices, bool resetStale)
{
    // An empty list says nothing about the device: the sound server may be restarting.
    if (stored.isEmpty() || !resetStale || devices.isEmpty())
        return stored;
    const bool present =
        std::any_of(devices.begin(), devices.end(),
                    [&](const AudioDevice& device) { return device.uid == stored; });
    // A missing device falls back to the empty uid, the system default.
    return present ? stored : QString();
}

// The choices start from the settings. The device lists stay empty until the first `refresh`.
DeviceChoices::DeviceChoices(AudioDeviceStatus& devices, AppSettings& settings, QObject* parent)
    : QObject(parent), m_devices(devices), m_settings(settings),
      m_inputUid(settings.inputDeviceUID()), m_outputUid(settings.outputDeviceUID())
{
}

void DeviceChoices::setInputUid(const QString& uid)
{
    // The setters store the choice and emit the signal even when the uid is unchanged.
    m_inputUid = uid;
    m_settings.setInputDeviceUID(uid);
    emit inputUidChanged();
}

void DeviceChoices::setOutputUid(const QString& uid)
{
    m_outputUid = uid;
    m_settings.setOutputDeviceUID(uid);
    emit outputUidChanged();
}

void DeviceChoices::refresh(bool resetStale)
{
    m_inputDevices = m_devices.devices(AudioScope::input);
    m_outputDevices = m_devices.devices(AudioScope::output);
    // Both lists are replaced and announced before either choice is.
    emit devicesChanged();

    // The pickers start from the stored choices; a stale one that is reset is stored so too.
    const QString input = keptDeviceUid(m_settings.inputDeviceUID(), m_inputDevices, resetStale);
    // The setting is written only when the kept uid differs, that is, when a stale choice was
    // reset.
    if (input != m_settings.inputDeviceUID())
        m_settings.setInputDeviceUID(input);
    m_inputUid = input;
    // The signal is emitted on every refresh, even when the choice stayed the same.
    emit inputUidChanged();

    const QString output = keptDeviceUid(m_settings.outputDeviceUID(), m_outputDevices, resetStale);
    if (output != m_settings.outputDeviceUID())
        m_settings.setOutputDeviceUID(output);
    m_outputUid = output;
    emit outputUidChanged();
}

// The sound server's numeric id is left out; only the uid and name reach the pickers.
QVariantList DeviceChoices::pickerList(const QList<AudioDevice>& devices)
{
    QVariantList list;
    for (const AudioDevice& device : devices)
        list.append(QVariantMap{{QStringLiteral("uid"), device.uid},
                                {QStringLiteral("name"), device.name}});
    return list;
}

} // namespace quillmark
