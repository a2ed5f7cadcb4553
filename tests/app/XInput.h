#pragma once
// Real input under a real X server: key presses, pointer moves and button
// presses made through the XTEST extension on a connection of their own, so
// the X server delivers them to the program's windows as if a user made
// them (focus, grabs and all). For the tests that run under Xvfb with Qt's
// xcb platform; without a display or XTEST Ok() is false. Each call returns
// once the X server has the input; the program sees it when its event loop
// next runs, so a test waits for what the input should bring about.

#include <QPoint>

#include <initializer_list>

class QWidget;

namespace apptest {

class TXInput {
public:
    TXInput();
    ~TXInput();
    TXInput(const TXInput&) = delete;
    TXInput& operator=(const TXInput&) = delete;

    bool Ok() const { return display_ != nullptr; }
    // Presses the keys in order and releases them in reverse, by their X
    // key names ("Control_L", "End", "Down").
    void Keys(std::initializer_list<const char*> names);
    // The pointer to a point of the widget (in its coordinates).
    void MoveTo(const QWidget& widget, QPoint at);
    // The left button pressed or released where the pointer is.
    void Button(bool down);

private:
    void Flush();
    void* display_ = nullptr;
};

// Shows the window, makes it the active one under the X server and gives
// the widget the keyboard focus; false when that did not come to pass.
bool ActivateForInput(QWidget& window, QWidget& focus);

// Whether a window manager runs on the display (it names its check window
// on the root window, as EWMH asks).
bool WindowManagerRuns();

}  // namespace apptest
