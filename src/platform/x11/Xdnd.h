#pragma once

#include <QByteArray>

namespace kestrove::platform {

// A drag source offers its data only to the window it has last seen under the pointer (XDND
// enter and position messages). A window mapped under a pointer that stands still goes
// unnoticed until the pointer moves, so this moves it by one pixel and back: the source looks
// again, finds the new window and sends it the drag. The move back comes nudgeBackMs later
// (with an event loop running). `display` empty: the app's own X connection, so the move comes
// after every window request the app has made. False without an X server.
inline constexpr int nudgeBackMs = 25;
bool nudgePointer(const QByteArray& display = {});

} // namespace kestrove::platform
