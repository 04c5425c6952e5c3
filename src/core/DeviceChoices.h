#pragma once

#include "core/AudioDevice.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace quillmark {

class AppSettings;
class AudioDeviceStatus;

/// The stored device choice a picker starts from: `stored`, unless `resetStale` and no device in
/// `devices` has that uid any more, in which case the system default (empty). Empty stays empty,
/// and an empty list (no sound server, or one restarting) resets nothing.
QString keptDeviceUid(const QString& stored, const QList<AudioDevice>& devices, bool resetStale);

/// The microphone and speaker pickers of settings and onboarding: the devices on offer and the
/// stored choices, where an empty uid means "System Default". A choice is written to the settings
/// the moment it is made. Main thread.
class DeviceChoices final : public QObject {
    Q_OBJECT
    /// Lists of maps {uid, name}, in the sound server's order.
    Q_PROPERTY(QVariantList inputDevices READ inputDevices NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList outputDevices READ outputDevices NOTIFY devicesChanged)
    Q_PROPERTY(QString inputUid READ inputUid WRITE setInputUid NOTIFY inputUidChanged)
    Q_PROPERTY(QString outputUid READ outputUid WRITE setOutputUid NOTIFY outputUidChanged)

public:
    /// `devices` and `settings` must outlive this object.
    DeviceChoices(AudioDeviceStatus& devices, AppSettings& settings, QObject* parent = nullptr);

    QVariantList inputDevices() const { return pickerList(m_inputDevices); }
    QVariantList outputDevices() const { return pickerList(m_outputDevices); }
    const QString& inputUid() const { return m_inputUid; }
    const QString& outputUid() const { return m_outputUid; }
    /// Chooses a device (empty: the system default) and stores the choice.
    void setInputUid(const QString& uid);
    void setOutputUid(const QString& uid);

    /// Reads the device lists and the stored choices again. With `resetStale` (settings), a
    /// stored choice that no device has any more goes back to the system default, here and in
    /// the settings; without it (onboarding) the choice is left as it is.
    Q_INVOKABLE void refresh(bool resetStale);

    /// A device list as the pickers read it.
    static QVariantList pickerList(const QList<AudioDevice>& devices);

signals:
    void devicesChanged();
    void inputUidChanged();
    void outputUidChanged();

private:
    AudioDeviceStatus& m_devices;
    AppSettings& m_settings;
    QList<AudioDevice> m_inputDevices;
    QList<AudioDevice> m_outputDevices;
    QString m_inputUid;
    QString m_outputUid;
};

} // namespace quillmark
