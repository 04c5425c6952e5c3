// quillmarkctl devices: the microphones and speakers as the device pickers see them.
#include "ctl/AudioEnvironment.h"

namespace quillmark::ctl {

// One line per device, tab-separated:
//   input   UID  NAME  default|-
//   output  UID  NAME  default|-  muted|unmuted  volume V
int devicesCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        printError(QStringLiteral("devices takes no arguments"));
        return 2;
    }
    AudioEnvironment audio;
    if (!audio.connect())
        return 1;
    for (const AudioScope scope : {AudioScope::input, AudioScope::output}) {
        const QString defaultUid = audio.devices->defaultDeviceUID(scope);
        for (const AudioDevice& device : audio.devices->devices(scope)) {
            QStringList fields{
                scope == AudioScope::input ? QStringLiteral("input") : QStringLiteral("output"),
                device.uid, device.name,
                device.uid == defaultUid ? QStringLiteral("default") : QStringLiteral("-")};
            if (scope == AudioScope::output) {
                fields << (audio.devices->isMuted(device.id) ? QStringLiteral("muted")
                                                             : QStringLiteral("unmuted"));
                const std::optional<float> volume = audio.devices->volume(device.id);
                fields << (volume ? QStringLiteral("volume %1").arg(double(*volume), 0, 'f', 3)
                                  : QStringLiteral("volume -"));
            }
            printLine(fields.join(u'\t').toUtf8());
        }
    }
    return 0;
}

} // namespace quillmark::ctl
