#pragma once

#include <QQuickView>

#include <memory>

namespace quillmark {

class X11Compositing;

/// The panel window: the panel's content in the window manager's decorations, titled
/// "Quillmark", 360 wide and at least 640 high, centred at first. Closing it only hides it;
/// the window is made once and lives as long as the program. It has an alpha channel and is
/// translucent exactly while a compositing manager runs (watched, so a compositor starting or
/// ending later is followed); opaque otherwise. Ctrl+Q quits the program. Main thread; the
/// process's QML set-up (`ui::prepareUiProcess`, `ui::provideAppState`) comes first.
class PanelWindow final : public QQuickView {
    Q_OBJECT
public:
    static constexpr int width = 360;
    static constexpr int minimumHeight = 640;

    PanelWindow();
    ~PanelWindow() override;

    /// Shows the window in front: restored when minimised; where it was while it is on the
    /// user's workspace and meets a screen, otherwise (and the first time) brought to the
    /// user's workspace and centred on the screen under the pointer; activated. `startupId` is
    /// the launcher's token, "" for none.
    void bringToFront(const QString& startupId);

    bool translucent() const { return m_translucent; }

signals:
    void quitRequested();

protected:
    bool event(QEvent* event) override;

private:
    void applyCompositing();

    std::unique_ptr<X11Compositing> m_compositing;
    bool m_translucent = false;
    bool m_placed = false;
};

} // namespace quillmark
