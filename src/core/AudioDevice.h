#pragma once

#include <QString>

namespace quillmark {

/// An audio device as the device pickers show it.
struct AudioDevice {
    quint32 id = 0; ///< the sound server's index: valid only while the device exists
    QString uid;    ///< persistent; what the settings store
    QString name;   ///< for people

    bool operator==(const AudioDevice&) const = default;
};

/// Which side of the sound system a device is on.
enum class AudioScope { input, output };

} // namespace quillmark
