#pragma once

#include <QtGlobal>

#include <optional>
#include <span>

namespace kestrove::platform {

// Where a stored key code (core/KeyCodes.h) sits on an X server: the X key code at the same
// position (the evdev code plus 8, which every current X server uses, Xvfb included), and what
// the key types on a US layout, for servers with another key map. The shell grabs and reads
// keys through this one table.
struct KeyPosition {
    quint16 code; // the stored key code
    quint8 x11;   // the X key code at the same position
    // 0 where the desktop's own key map gives the position to another function (F16 to F20
    // are media keys).
    quint32 keysym;
};

// Every key the stored codes name, in key-code order.
std::span<const KeyPosition> keyPositions();

// The X key code of a stored key code; none for a key the table doesn't know.
std::optional<quint8> x11KeyCode(quint16 code);
// The stored key code of an X key code; none for a key that has no stored code.
std::optional<quint16> keyCodeOfX11(quint8 x11);

} // namespace kestrove::platform
