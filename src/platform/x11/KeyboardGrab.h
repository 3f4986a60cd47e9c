#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kestrove::platform {

// Holds back every key press of the X session with an active keyboard grab on the root window,
// on a connection of its own served by a thread of its own. That thread swallows the grabbed
// key events and decides, through `check`, when the grab ends, so a busy or stalled main
// thread can never leave the keyboard locked. The X server drops the grab when the connection
// closes, so it never outlives the process either. Pointer clicks are not grabbed.
class KeyboardGrab {
public:
    virtual ~KeyboardGrab() = default;

    // Called on the grab's thread about every 0.1 s with the seconds since the grab began and
    // whether the left and the right Ctrl key are down; true ends the grab.
    using Check = std::function<bool(double seconds, bool leftCtrl, bool rightCtrl)>;

    // Grabs the keyboard now; false when there is no X display or another client holds a grab
    // that doesn't end within a second. When `check` ends the grab (or the X connection
    // breaks), `released` runs on the thread of `context`; stop the grab before `context` goes.
    virtual bool start(Check check, QObject* context, std::function<void()> released) = 0;

    // Ends the grab and waits for its thread; harmless when none is held.
    virtual void stop() = 0;

    virtual bool active() const = 0;
};

// A grab on `display` (empty: $DISPLAY).
std::unique_ptr<KeyboardGrab> makeKeyboardGrab(const QString& display = {});

} // namespace kestrove::platform
