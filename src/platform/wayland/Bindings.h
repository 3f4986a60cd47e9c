#pragma once

#include "platform/wayland/DialTrigger.h"

#include <QChar>
#include <QString>
#include <QtGlobal>

namespace kestrove::platform {

// The stored modifier bits (core/Modifiers.h) as the compositors' key names know them.
namespace chordmod {
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;   // Alt
inline constexpr quint64 command = 0x100000; // Super
} // namespace chordmod

// A dial's chord: stored modifier bits and an upper-case letter.
struct KeyChord {
    quint64 flags = 0;
    QChar key;
};

// The shell command that opens `dial` through the app's bus service (for a key binding).
QString triggerCommand(DialTrigger::Dial dial);
// The line for sway's configuration: "bindsym Mod1+z exec dbus-send ...".
QString swayBinding(const KeyChord& chord, DialTrigger::Dial dial);
// The line for Hyprland's configuration: "bind = ALT, Z, exec, dbus-send ...".
QString hyprlandBinding(const KeyChord& chord, DialTrigger::Dial dial);
// The shortcut as KWin's scripts name it: "Alt+Z", "Meta+Ctrl+Alt+X".
QString kwinShortcut(const KeyChord& chord);
// The accelerator as GNOME writes it, modifiers in its order and the letter in lower case:
// "<Alt>z", "<Shift><Control>z", "<Alt><Super>x".
QString gnomeAccelerator(const KeyChord& chord);

} // namespace kestrove::platform
