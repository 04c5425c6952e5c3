/*
 * Puts a floating orb window on screen and keeps it fed. show() asks the DesktopIconSizeReading
 * for the desktop's icon size once, and the answer builds the window through makeWindow.
 * makeWindow restores the stored origin and wires the click and move callbacks. On X11 it also
 * watches the compositor. It then subscribes to AppState so that applyLook and feedOrb follow the
 * scheme and levels, and finally hands the window's geometry to an OrbSizePoll. Both applyLook and
 * feedOrb return early until the window exists.
 */
#include "ui/orb/FloatingOrbController.h"

#include "core/AppSettings.h"
#include "core/AppState.h"
#include "desktop/x11/X11Compositing.h"
#include "ui/orb/LiveDesktopIconSize.h"
#include "ui/orb/OrbPlacement.h"
#include "ui/orb/OrbSizePoll.h"
#include "ui/orb/OrbWindow.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

#include <cmath>

namespace quillmark {

using namespace orb;

namespace {

/// What shows around the orb where the window cannot be see-through: the orb's own rim.
QColor opaqueBackground(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0x0a, 0x0b, 0x1a) : QColor(0x70, 0x7c, 0xbe);
}

QRect pixelFrame(const QRectF& frame)
{
    // Each of the four values is rounded on its own to the nearest integer, with halves going away
    // from zero. For example, (10.4, 20.6, 63.5, 63.5) becomes (10, 21, 64, 64).
    return {int(std::lround(frame.x())), int(std::lround(frame.y())),
            int(std::lround(frame.width())), int(std::lround(frame.height()))};
}

} // namespace

// Delegates with a LiveDesktopIconSize, which asks Xfce over the session bus by default.
FloatingOrbController::FloatingOrbController(AppState& state, AppSettings& settings,
                                             Scheduler& scheduler, std::function<void()> onActivate)
    : FloatingOrbController(state, settings, scheduler, std::move(onActivate),
                            std::make_unique<LiveDesktopIconSize>())
{
}

FloatingOrbController::FloatingOrbController(AppState& state, AppSettings& settings,
                                             Scheduler& scheduler, std::function<void()> onActivate,
                                             std::unique_ptr<DesktopIconSizeReading> iconSize)
    : m_state(state), m_settings(settings), m_scheduler(scheduler),
      m_onActivate(std::move(onActivate)), m_iconSize(std::move(iconSize))
{
}

FloatingOrbController::~FloatingOrbController()
{
    // The poll is dropped before the window so that none of its work outlives it. m_window is a
    // QPointer, so if the window was already destroyed it reads null and the delete does nothing.
    m_sizePoll.reset();
    delete m_window;
}

orb::OrbWindow* FloatingOrbController::window() const
{
    return m_window;
}

double FloatingOrbController::currentSize() const
{
    // Stays 0 until makeWindow has created the poll, which happens after the icon size has been
    // answered.
    return m_sizePoll ? m_sizePoll->currentSize() : 0.0;
}

void FloatingOrbController::show()
{
    if (m_showRequested)
        return;
    // The flag is set before the read, so a second call made while an answer is still pending
    // starts no second read.
    m_showRequested = true;
    // The answer can come before read() returns (GSettings) or later (D-Bus). The QPointer drops a
    // late answer if this controller is gone by then. orbSizeFor puts the default size in place of
    // a missing or unusable one.
    m_iconSize->read([self = QPointer<FloatingOrbController>(this)](std::optional<double> size) {
        if (self)
            self->makeWindow(orbSizeFor(size));
    });
}

void FloatingOrbController::makeWindow(double size)
{
    // Every screen's full geometry decides whether the stored origin is still visible. The primary
    // screen's available geometry, which leaves out panels, places the default corner.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    std::optional<QRect> available;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        available = primary->availableGeometry();
    // An origin off every screen (its monitor unplugged) is not used, and not overwritten
    // either: with that monitor back, the orb is back there.
    const QPointF origin = restoredOrigin(
        storedOrigin(m_settings.store().value(SettingsKey::orbOrigin)), screens, available, size);

    // The window has no parent: this controller owns it and deletes it in the destructor.
    m_window = new OrbWindow;
    m_window->setGeometry(pixelFrame(QRectF(origin, QSizeF(size, size))));
    m_window->onClick = [this] {
        if (m_onActivate)
            m_onActivate();
    };
    // Each move stores the new origin as an {x, y} map, which storedOrigin reads back on the next
    // launch.
    m_window->onMoved = [this](QPoint moved) {
        m_settings.store().setValue(SettingsKey::orbOrigin, originValue(moved));
    };

    // Only on X11 is the compositor tracked. Elsewhere m_compositing stays null and applyLook
    // treats the window as composited.
    if (QGuiApplication::platformName() == u"xcb") {
        m_compositing = std::make_unique<X11Compositing>();
        m_compositing->onChange = [this] { applyLook(); };
    }
    // The look is set before the window is shown, so its first frame already has the right
    // background.
    applyLook();
    // A scheme change alters both the opaque fallback colour and the orb's dark property.
    connect(&m_state, &AppState::resolvedSchemeChanged, this, [this] {
        applyLook();
        feedOrb();
    });
    connect(&m_state, &AppState::inputLevelChanged, this, &FloatingOrbController::feedOrb);
    connect(&m_state, &AppState::outputLevelChanged, this, &FloatingOrbController::feedOrb);
    connect(&m_state, &AppState::orbActivityChanged, this, &FloatingOrbController::feedOrb);
    // The first feed gives the orb the current values instead of waiting for the next signal.
    feedOrb();

    m_window->prepareNativeWindow();
    m_window->show();

    // The poll starts from the size used for the window. It reads and writes the geometry through
    // a QPointer copy, so once the window is gone it reads an empty rect and writes nothing.
    m_sizePoll = std::make_unique<OrbSizePoll>(
        m_scheduler, *m_iconSize, size,
        [window = m_window] { return window ? QRectF(window->geometry()) : QRectF(); },
        [window = m_window](const QRectF& frame) {
            if (window)
                window->setGeometry(pixelFrame(frame));
        });
    m_sizePoll->start();
}

void FloatingOrbController::applyLook()
{
    if (!m_window)
        return;
    // A window is treated as composited when no watcher exists or a compositor is running.
    // Otherwise it gets the opaque rim colour for the current scheme.
    const bool composited = !m_compositing || m_compositing->isRunning();
    m_window->setComposited(composited, opaqueBackground(m_state.resolvedScheme()));
}

void FloatingOrbController::feedOrb()
{
    // Signals can arrive before the window or its QML orb item exists, and then there is nothing
    // to feed.
    QQuickItem* orbItem = m_window ? m_window->orb() : nullptr;
    if (!orbItem)
        return;
    // The properties are set by name, so each name must match a property of the orb item. For a
    // misspelt name Qt just adds a dynamic property and the orb never sees the value.
    orbItem->setProperty("userLevel", double(m_state.inputLevel()));
    orbItem->setProperty("agentLevel", double(m_state.outputLevel()));
    orbItem->setProperty("activity", double(m_state.orbActivity()));
    orbItem->setProperty("dark", m_state.resolvedScheme() == ColorScheme::dark);
}

} // namespace quillmark
