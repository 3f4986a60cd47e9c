#pragma once

#include <QString>
#include <QtGlobal>

#include <span>

namespace kestrove {

// Stored hot keys name a key by its position on the keyboard, with the virtual key codes of
// the other platform the settings format comes from ("K" is 40 whatever the layout). The
// platform layer knows where each position is on the desktop's keyboard (x11/KeyPositions.h).
struct KeyCode {
    quint16 code; // the stored key code
    const char* name;
};

// Every key of the table, in key-code order.
std::span<const KeyCode> keyCodes();

// The key's name for labels ("K", "Return", "F5", "Page Up"); empty for an unknown code.
QString keyName(quint16 code);

} // namespace kestrove
