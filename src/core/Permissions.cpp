/*
 * Holds three permission flags and refreshes them from the text injector, the screen port and the
 * audio device status. check() reads all three together. Each request reads one flag again after
 * recheckDelay, through a Timer kept in a member. Every read emits changed, whether or not a flag
 * moved.
 */
#include "core/Permissions.h"

#include "core/AudioDeviceStatus.h"
#include "core/ScreenCapturing.h"
#include "core/TextInjecting.h"

namespace quillmark {

Permissions::Permissions(std::shared_ptr<TextInjecting> injector,
                         std::shared_ptr<ScreenCapturing> screen,
                         std::shared_ptr<AudioDeviceStatus> devices, Scheduler& scheduler,
                         QObject* parent)
    : QObject(parent), m_injector(std::move(injector)), m_screen(std::move(screen)),
      m_devices(std::move(devices)), m_scheduler(scheduler)
{
}

void Permissions::check()
{
    // false: reading here must never prompt the user.
    m_accessibilityGranted = m_injector->ensureAccessibilityPermission(false);
    m_screenCaptureGranted = m_screen->hasPermission();
    m_microphoneAvailable = m_devices->hasDefaultInputDevice();
    emit changed();
}

void Permissions::requestAccessibility()
{
    // The answer is not used here; it is read at the re-check. Pressing again replaces the pending
    // re-check, because assigning a Timer cancels the one it held.
    m_injector->ensureAccessibilityPermission(true);
    // The timer goes with this object, so the re-check never outlives it.
    m_accessibilityRecheck = m_scheduler.after(recheckDelay, [this] { readAccessibility(); });
}

void Permissions::requestScreenCapture()
{
    // With nothing to ask, the flag is read at once and again after the delay.
    readScreenCapture();
    m_screenRecheck = m_scheduler.after(recheckDelay, [this] { readScreenCapture(); });
}

void Permissions::readAccessibility()
{
    m_accessibilityGranted = m_injector->ensureAccessibilityPermission(false);
    emit changed();
}

void Permissions::readScreenCapture()
{
    m_screenCaptureGranted = m_screen->hasPermission();
    emit changed();
}

} // namespace quillmark
