#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrove {

// Modifier keys as the settings store them: one bit each, the same bits whatever the
// desktop. The platform layer translates at its edge (option is Alt, command is Super).
namespace modifier {
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
} // namespace modifier

// The held modifiers of `flags` as the desktop writes them, in its usual order and joined by
// "+": "Ctrl+Alt", "Alt+Super", "Ctrl+Alt+Shift+Super". Empty when none is held.
QString modifierNames(quint64 flags);

} // namespace kestrove
