#include "app/PanelWindow.h"

#include "app/X11Activation.h"
#include "app/X11Workspace.h"
#include "desktop/x11/X11Compositing.h"
#include "ui/qml/UiTypes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>

#include <algorithm>

namespace quillmark {

PanelWindow::PanelWindow()
{
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setTitle(QStringLiteral("Quillmark"));
    setResizeMode(QQuickView::SizeRootObjectToView);
    setMinimumSize(QSize(width, minimumHeight));
    setMaximumWidth(width);
    resize(width, minimumHeight);
    engine()->addImportPath(QString::fromLatin1(ui::uiImportPath));
    setSource(QUrl(QStringLiteral("qrc:/quillmark/app/PanelRoot.qml")));

    if (QGuiApplication::platformName() == u"xcb") {
        m_compositing = std::make_unique<X11Compositing>();
        m_compositing->onChange = [this] { applyCompositing(); };
    }
    applyCompositing();
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::applyCompositing()
{
    m_translucent = m_compositing && m_compositing->isRunning();
    if (QQuickItem* root = rootObject())
        root->setProperty("translucent", m_translucent);
}

void PanelWindow::bringToFront(const QString& startupId)
{
    // The panel stays where the user left it while it is on the workspace they are on and on a
    // screen; otherwise it comes to them, centred on the screen they are at.
    bool centre = !m_placed;
    if (isVisible()) {
        const std::optional<unsigned long> current = currentWorkspace();
        const std::optional<unsigned long> here = windowWorkspace(*this);
        if (current && here && *here != *current && *here != allWorkspaces) {
            moveToWorkspace(*this, *current);
            centre = true;
        }
    }
    const QRect frame = frameGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (std::none_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
            return screen->availableGeometry().intersects(frame);
        }))
        centre = true;
    if (centre) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect placed(QPoint(), frame.size());
            placed.moveCenter(screen->availableGeometry().center());
            // The frame's top-left is placed; the window's own position is inside it.
            setFramePosition(placed.topLeft());
        }
        m_placed = true;
    }
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    show();
    raise();
    requestActivate();
    if (!startupId.isEmpty())
        activateForLaunch(*this, startupId);
}

bool PanelWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        // Closing only hides the panel: the same window comes back when it is opened again.
        event->ignore();
        hide();
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->keyCombination() ==
                                                 QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
        // Taken before the content sees it (a text field would keep it). A shortcut object
        // would not do: in a widgets application it matches widget windows only.
        emit quitRequested();
        return true;
    }
    return QQuickView::event(event);
}

} // namespace quillmark
