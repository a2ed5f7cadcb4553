/*
 * Sends fake key, motion and button events to the X server and reports whether a window is ready
 * to receive them. The constructor opens a separate connection, and each input method queues its
 * XTEST events there and then calls Flush. The two free functions need no TXInput:
 * ActivateForInput works through Qt, and WindowManagerRuns opens and closes a connection of its
 * own.
 */
#include "XInput.h"

#include "AppTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace apptest {

namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

}  // namespace

TXInput::TXInput() {
    Display* display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // A server without XTEST counts as no display at all: the null pointer makes Ok() false and
    // keeps the destructor from closing the connection twice.
    if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        display = nullptr;
    }
    display_ = display;
}

TXInput::~TXInput() {
    if (display_)
        XCloseDisplay(Dpy(display_));
}

// XSync waits until the server has processed the queued requests, where XFlush would only send
// them.
void TXInput::Flush() { XSync(Dpy(display_), False); }

void TXInput::Keys(std::initializer_list<const char*> names) {
    std::vector<KeyCode> codes;
    for (const char* name : names)
        codes.push_back(XKeysymToKeycode(Dpy(display_), XStringToKeysym(name)));
    for (KeyCode code : codes)
        XTestFakeKeyEvent(Dpy(display_), code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent(Dpy(display_), *it, False, CurrentTime);
    Flush();
}

void TXInput::MoveTo(const QWidget& widget, QPoint at) {
    const QPoint global = widget.mapToGlobal(at);
    const qreal ratio = widget.devicePixelRatioF();
    // Qt gives logical pixels and X wants device pixels: with a ratio of 1.5, x = 101 becomes
    // 151.5 and is rounded to 152. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(Dpy(display_), -1, qRound(global.x() * ratio), qRound(global.y() * ratio), CurrentTime);
    Flush();
}

void TXInput::Button(bool down) {
    XTestFakeButtonEvent(Dpy(display_), 1, down ? True : False, CurrentTime);
    Flush();
}

bool ActivateForInput(QWidget& window, QWidget& focus) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    focus.setFocus();
    return WaitFor([&] { return QApplication::activeWindow() == &window && focus.hasFocus(); }, 10000);
}

bool WindowManagerRuns() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // True asks for an existing atom only, so None already means that no client has ever used this
    // name.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reading a property that is not set also returns Success, with a count of 0, so the count
    // decides.
    const bool runs = check != None &&
                      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                         &type, &format, &count, &after, &data) == Success &&
                      count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return runs;
}

}  // namespace apptest
