#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

namespace kestrove {

// Stored hot keys name a key by its position on the keyboard, with the virtual key codes of
// the other platform the settings format comes from ("K" is 40 whatever the layout). On an X
// server the same position is an X key code (the evdev code plus 8, which every current X
// server uses, Xvfb included). The shell grabs and reads keys through this one table.
struct KeyCode {
    quint16 code;   // the stored key code
    quint8 x11;     // the X key code at the same position
    // What the key types on a US layout, for servers with another key map; 0 where the
    // desktop's own key map gives the position to another function (F16 to F20 are media keys).
    quint32 keysym;
    const char* name;
};

// Every key of the table, in key-code order.
std::span<const KeyCode> keyCodes();

// The X key code of a stored key code; none for a key the table doesn't know.
std::optional<quint8> x11KeyCode(quint16 code);
// The stored key code of an X key code; none for a key that has no stored code.
std::optional<quint16> keyCodeOfX11(quint8 x11);
// The key's name for labels ("K", "Return", "F5", "Page Up"); empty for an unknown code.
QString keyName(quint16 code);

} // namespace kestrove
