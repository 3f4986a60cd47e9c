#pragma once

#include <functional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// Opens the desktop's overview of its windows on `bus` without blocking: KWin's (its global
// shortcut "Overview", or "ExposeAll" on a KWin without it), else GNOME Shell's. `done` runs
// later on the calling thread's event loop with whether one of them took the request.
void openWindowOverview(const QDBusConnection& bus, std::function<void(bool opened)> done);
// The same on the session bus.
void openWindowOverview(std::function<void(bool opened)> done);

} // namespace kestrove::platform
