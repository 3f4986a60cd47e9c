#pragma once

#include <QByteArray>

namespace kestrove::platform {

// Turns every display off now, as the X server's power management does after a long idle
// time; the next key press or pointer movement turns them on again. Power management is
// switched on for this if it was off. False when there is no X server, or one without the
// power-management extension (Xvfb, some remote and nested servers). `display` empty: the
// app's own X connection.
bool turnDisplaysOff(const QByteArray& display = {});

class X11Link;
// The same on a given connection, which stays usable whatever the server lacks.
bool turnDisplaysOff(X11Link& link);

} // namespace kestrove::platform
