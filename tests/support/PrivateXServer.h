#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRgb>
#include <QString>

#include <memory>
#include <vector>

typedef struct _XDisplay Display;

namespace quillmark::testing {

/// An X server of the test's own (Xvfb), with a window manager and a compositing manager started
/// on demand, so that a test may stop, kill or restart them without disturbing the shared
/// display. Everything it started is ended with it.
class PrivateXServer {
public:
    explicit PrivateXServer(int width = 1280, int height = 800);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    /// Whether the server answers.
    bool isRunning() const { return m_display != nullptr; }
    /// Its name, e.g. ":3".
    QString name() const { return m_name; }
    /// The environment of a program on this server (DISPLAY, and Qt on xcb).
    QProcessEnvironment environment() const;
    /// The test's own connection to it.
    Display* connection() const { return m_display; }

    /// Starts openbox and waits until it manages the screen; with its configuration from
    /// `configFile` when one is given (its default one, which binds Alt+Space, otherwise).
    bool startWindowManager(const QString& configFile = {});
    qint64 windowManagerPid() const;
    /// Waits until the window manager has handled everything sent to it so far (it answers a
    /// request for a window's frame extents), so that it is idle: stopped then, it holds no
    /// grab of the server.
    bool syncWithWindowManager();
    /// Starts xcompmgr and waits until it owns the compositing manager selection.
    bool startCompositor();
    /// Ends xcompmgr and waits until the selection has no owner.
    bool stopCompositor();

    /// The server's process id (a test may stop it).
    qint64 serverPid() const { return m_server->processId(); }
    /// Kills the server at once; the test's connection to it is dropped unused.
    void killServer();

    /// The colour of one pixel of the screen as shown (0 when unreadable).
    QRgb screenPixel(int x, int y) const;
    /// Lays a plain window of `colour` over the whole screen, below every other window, so that
    /// what the windows above let through shows; waits until it is on the screen.
    bool showBackdrop(QRgb colour);

    /// Starts `program` on this server; it ends with the server at the latest.
    QProcess& start(const QString& program, const QStringList& arguments);

private:
    bool compositorRuns() const;

    std::unique_ptr<QProcess> m_server;
    int m_width = 0;
    int m_height = 0;
    QString m_name;
    Display* m_display = nullptr;
    QProcess* m_windowManager = nullptr;
    QProcess* m_compositor = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

/// Sets DISPLAY for its lifetime, so that objects that open their own X connection (the focus
/// tracker, the XTEST keyboard) are made on another server.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const QString& name);
    ~ScopedDisplay();
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;

private:
    QByteArray m_previous;
};

} // namespace quillmark::testing
