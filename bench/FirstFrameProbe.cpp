// first_frame_probe: waits for the first top-level window whose WM_CLASS class is CLASS to draw
// (the first damage reported on it while it is viewable). With a COMMAND it starts that command
// once it watches the screen and prints "pid N", then the milliseconds from the start to that
// first frame, or "timeout" after SECONDS; the command keeps running after the probe ends. The
// start-up figures of bench/program_cost: a window counts as up when its first frame reaches the
// X server, measured the same way for every program.
//
//   first_frame_probe CLASS SECONDS [COMMAND ARG...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <unistd.h>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

bool hasClass(Display* display, Window window, const char* wanted)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    const bool match = hint.res_class && std::strcmp(hint.res_class, wanted) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return match;
}

/// Every window below `root` down to the clients (window managers reparent them into frames).
void watchTree(Display* display, Window window, std::set<Window>& watched)
{
    if (!watched.insert(window).second)
        return;
    XSelectInput(display, window, SubstructureNotifyMask);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            watchTree(display, children[i], watched);
        XFree(children);
    }
}

/// Windows come and go while the probe looks at them: a request about one that is gone fails,
/// and that is no reason to stop.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_frame_probe CLASS SECONDS [COMMAND ARG...]\n");
        return 2;
    }
    auto start = Clock::now();
    const char* wanted = argv[1];
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_frame_probe: no X server\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    // The command started below does not inherit the probe's connection.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_frame_probe: the X server has no DAMAGE extension\n");
        return 1;
    }
    std::set<Window> watched;
    std::set<Window> tracked;
    watchTree(display, DefaultRootWindow(display), watched);
    XSync(display, False);
    if (argc > 3) {
        std::fflush(stdout);
        start = Clock::now();
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            // The probe's output is its figures only (a caller reads it to its end): the
            // command writes to the probe's error output.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            execvp(argv[3], argv + 3);
            std::perror("first_frame_probe: exec");
            _exit(127);
        }
        std::printf("pid %d\n", int(child));
    } else {
        std::printf("watching\n");
    }
    std::fflush(stdout);

    // Every window is watched for damage from its creation on, before its owner can draw into it:
    // its class may be set only later, and a window drawn before it was watched would never
    // report its first frame.
    const auto track = [&](Window window) {
        if (tracked.insert(window).second)
            XDamageCreate(display, window, XDamageReportNonEmpty);
    };
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                XWindowAttributes attributes;
                if (hasClass(display, damage->drawable, wanted) &&
                    XGetWindowAttributes(display, damage->drawable, &attributes) &&
                    attributes.map_state == IsViewable) {
                    const double ms =
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    std::printf("%.1f\n", ms);
                    return 0;
                }
                XDamageSubtract(display, damage->damage, None, None);
            } else if (event.type == CreateNotify) {
                track(event.xcreatewindow.window);
                watchTree(display, event.xcreatewindow.window, watched);
            } else if (event.type == ReparentNotify) {
                watchTree(display, event.xreparent.window, watched);
            }
        }
        const double left =
            seconds - std::chrono::duration<double>(Clock::now() - start).count();
        if (left <= 0) {
            std::printf("timeout\n");
            return 1;
        }
        pollfd descriptor{fd, POLLIN, 0};
        poll(&descriptor, 1, int(left * 1000) + 1);
    }
}
