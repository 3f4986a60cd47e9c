#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace kestrove::platform {

// The stored modifier bits (core/Modifiers.h) as the X layer knows them; caps lock is reported
// as well, with the bit the stored format gives it, so that whoever counts modifiers can
// leave it out.
namespace x11mod {
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;   // Alt (Mod1)
inline constexpr quint64 command = 0x100000; // Super (Mod4)
} // namespace x11mod

// An X core state mask (of a pointer query or a key event) as stored modifier bits: Shift,
// Lock, Control, Mod1 (Alt) and Mod4 (Super); the other modifiers and the buttons are left out.
quint64 modifierFlagsOfX11(quint16 state);
// Stored modifier bits as the X mask a key grab wants (caps lock is not part of a grab).
quint16 x11ModifiersOfFlags(quint64 flags);

// One look at the global input.
struct InputState {
    bool primaryButton = false; // the left button is held
    quint64 modifiers = 0;      // held modifiers, stored bits
    qint64 dragCount = 0;       // drags begun so far: new owners of the drag-and-drop selection
    quint32 keyCount = 0;       // keys pressed so far, modifier keys not counted
};

// What the input tick samples, twenty times a second; the tests fake it.
class InputSampler {
public:
    virtual ~InputSampler() = default;
    virtual InputState sample() = 0;
    // From now on `changed` is called as soon as a key or a button goes down or up, on the
    // thread that called this, so that the change is acted on before the next tick; a sample
    // taken in it holds the change. A sampler that can't tell never calls it.
    virtual void watch(std::function<void()> changed) { (void)changed; }
};

// The sampler of the X server: the pointer and the modifiers from a pointer query, made again
// only after a raw key or button event of XInput 2 (and, while a button or a modifier is held,
// once a second), drags from the change of owner of the XDND selection (XFixes), keys from the
// raw key presses. The counts start when it is made. It reads a connection of its own to
// `display` (empty: $DISPLAY, else the app's own). Unwatched, it reads only when sampled and a
// sample is one tick old (see sample()); watched, the raw events wake it and a sample asks the
// server at once. None without an X server or without the two extensions.
std::unique_ptr<InputSampler> x11InputSampler(const QByteArray& display = {});

} // namespace kestrove::platform
