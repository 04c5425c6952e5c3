// A program that owns an X selection and offers the targets it is told, for the clipboard tests:
//
//   clipboard_owner SELECTION TARGET=TEXT | TARGET@MS=TEXT | TARGET! | TARGET%BYTES ...
//
// TARGET=TEXT answers with TEXT, TARGET@MS=TEXT does so after MS milliseconds (a slow owner),
// TARGET! never answers, TARGET%BYTES answers with BYTES bytes of "0123456789" over and over,
// incrementally (INCR), 4096 bytes at a time. TARGETS is answered with all of them (TARGETS!
// leaves it unanswered). It prints
// "ready" once it owns the selection and "request NAME" for each request, and ends when another
// program takes the selection. A requestor that went away meanwhile is no error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Target {
    Atom atom = None;
    std::string text;
    int delayMs = 0;
    bool answers = true;
    bool incremental = false;
};

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

Target parse(Display* display, const std::string& spec)
{
    Target target;
    std::string name = spec;
    if (!name.empty() && name.back() == '!') {
        name.pop_back();
        target.answers = false;
    } else if (const auto percent = name.find('%'); percent != std::string::npos) {
        const int bytes = std::stoi(name.substr(percent + 1));
        for (int i = 0; i < bytes; ++i)
            target.text.push_back(char('0' + i % 10));
        target.incremental = true;
        name = name.substr(0, percent);
    } else if (const auto equals = name.find('='); equals != std::string::npos) {
        target.text = name.substr(equals + 1);
        name = name.substr(0, equals);
        if (const auto at = name.find('@'); at != std::string::npos) {
            target.delayMs = std::stoi(name.substr(at + 1));
            name = name.substr(0, at);
        }
    }
    target.atom = XInternAtom(display, name.c_str(), False);
    return target;
}

void answer(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Sends `target`'s text in pieces: each one once the requestor has deleted the one before, and
// an empty piece at the end.
void answerIncrementally(Display* display, const XSelectionRequestEvent& request, Atom property,
                         const Target& target)
{
    constexpr size_t piece = 4096;
    XSelectInput(display, request.requestor, PropertyChangeMask | StructureNotifyMask);
    const long size = long(target.text.size());
    XChangeProperty(display, request.requestor, property, XInternAtom(display, "INCR", False), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
    answer(display, request, property);
    for (size_t sent = 0;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == request.requestor)
            return;
        if (event.type != PropertyNotify || event.xproperty.window != request.requestor ||
            event.xproperty.atom != property || event.xproperty.state != PropertyDelete)
            continue;
        const size_t length = std::min(piece, target.text.size() - sent);
        XChangeProperty(display, request.requestor, property, target.atom, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(target.text.data() + sent),
                        int(length));
        XFlush(display);
        if (length == 0)
            break;
        sent += length;
    }
    XSelectInput(display, request.requestor, NoEventMask);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(&ignoreErrors);
    const Atom selection = XInternAtom(display, argv[1], False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    std::vector<Target> targets;
    for (int i = 2; i < argc; ++i)
        targets.push_back(parse(display, argv[i]));

    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, window, CurrentTime);
    if (XGetSelectionOwner(display, selection) != window)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        char* name = XGetAtomName(display, request.target);
        std::printf("request %s\n", name ? name : "?");
        std::fflush(stdout);
        if (name)
            XFree(name);
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == targetsAtom) {
            // TARGETS!: an owner that hangs before it says what it holds.
            if (std::any_of(targets.begin(), targets.end(), [&](const Target& target) {
                    return target.atom == targetsAtom && !target.answers;
                }))
                continue;
            std::vector<Atom> atoms{targetsAtom};
            for (const Target& target : targets)
                atoms.push_back(target.atom);
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()),
                            int(atoms.size()));
            answer(display, request, property);
            continue;
        }
        bool known = false;
        for (const Target& target : targets) {
            if (target.atom != request.target)
                continue;
            known = true;
            if (!target.answers)
                break;
            if (target.incremental) {
                answerIncrementally(display, request, property, target);
                break;
            }
            // A slow owner: nothing else is served meanwhile, as with a busy program.
            std::this_thread::sleep_for(std::chrono::milliseconds(target.delayMs));
            XChangeProperty(display, request.requestor, property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(target.text.data()),
                            int(target.text.size()));
            answer(display, request, property);
            break;
        }
        if (!known)
            answer(display, request, None);
    }
    XCloseDisplay(display);
    return 0;
}
