#pragma once

#include <functional>
#include <memory>
#include <optional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

struct BatteryState {
    bool onBattery = false;
    std::optional<double> percentage; // of the whole battery, 0 to 100; none when unknown
};

// Reads the power supply from UPower: whether the computer runs on battery, and the charge of
// its battery (the display device, which combines several batteries).
class BatteryMonitor {
public:
    virtual ~BatteryMonitor() = default;
    // Without blocking; `done` runs later on the calling thread's event loop, with none when
    // UPower can't be asked (a desktop computer without it counts as on mains power).
    virtual void read(std::function<void(std::optional<BatteryState>)> done) = 0;
};

std::unique_ptr<BatteryMonitor> makeBatteryMonitor(const QDBusConnection& bus);
// The same on the system bus.
std::unique_ptr<BatteryMonitor> makeBatteryMonitor();

} // namespace kestrove::platform
