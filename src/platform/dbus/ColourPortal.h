#pragma once

#include <QColor>

#include <functional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// How the desktop portal's colour picker ended: a colour, the user cancelled, or no portal
// here can pick one (none on the bus, no Screenshot interface, a backend without the picker,
// or one that ended the pick for a reason of its own).
struct PortalColour {
    enum class Outcome { picked, cancelled, unavailable };
    Outcome outcome = Outcome::unavailable;
    QColor colour; // sRGB; valid only when picked
};

// Asks the portal's Screenshot.PickColor on `bus` without blocking; the portal shows its own
// picker and `done` runs later on the calling thread's event loop, exactly once.
void pickColourThroughPortal(const QDBusConnection& bus, std::function<void(PortalColour)> done);
// The same on the session bus.
void pickColourThroughPortal(std::function<void(PortalColour)> done);

} // namespace kestrove::platform
