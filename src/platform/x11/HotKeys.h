#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace kestrove::platform {

// Global shortcuts: a key held with exactly some modifiers, whatever window has the focus.
class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;

    // Takes the key at X key code `keycode` with exactly the modifiers `flags` (stored bits,
    // platform/X11Input.h) held; caps lock and num lock may be on or off. False when the desktop
    // refuses it, which means another program holds that combination already.
    virtual bool grab(int id, quint8 keycode, quint64 flags) = 0;
    // Gives back every key this grabber took.
    virtual void releaseAll() = 0;

    // Called with the id of a grabbed key when it goes down (not for the repeats of a held key).
    std::function<void(int id)> onPressed;
};

// Key grabs on the root window of the X server, each in its four variants with and without
// caps lock and num lock. The grabs end with the grabber (and with the connection). `display`
// empty: the app's own X connection (or $DISPLAY when Qt does not run on X11). None without an
// X server.
std::unique_ptr<KeyGrabber> x11KeyGrabber(const QByteArray& display = {});

} // namespace kestrove::platform
