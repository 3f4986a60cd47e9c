#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// Keeps the computer awake with the lid closed through a logind inhibitor that blocks both the
// lid switch's action and sleep ("handle-lid-switch:sleep"). logind hands back a file
// descriptor and keeps the inhibitor while any copy of it is open, so it ends with our process
// whatever way it ends: no helper runs as root and nothing has to be undone after a crash.
class LidInhibitor {
public:
    virtual ~LidInhibitor() = default;

    // Asks for the inhibitor without blocking; `done` runs later on the calling thread's event
    // loop with whether it is now held. logind may let the desktop ask for a password first.
    virtual void take(const QString& who, const QString& why, std::function<void(bool held)> done) = 0;

    // Closes the descriptor, which ends the inhibitor. Harmless when none is held.
    virtual void release() = 0;

    virtual bool held() const = 0;
};

// The logind inhibitor on `bus` (the system bus in the app, a private bus in tests).
std::unique_ptr<LidInhibitor> makeLidInhibitor(const QDBusConnection& bus);
// The same on the system bus.
std::unique_ptr<LidInhibitor> makeLidInhibitor();

// One entry of logind's list of inhibitors.
struct InhibitorEntry {
    QString what; // colon-separated: "sleep", "handle-lid-switch", ...
    QString who;
    QString why;
    QString mode; // "block" or "delay"
    uint uid = 0;
    uint pid = 0;
};

// Reads logind's inhibitors without blocking; `done` gets an empty list when logind can't be asked.
void listInhibitors(const QDBusConnection& bus, std::function<void(std::vector<InhibitorEntry>)> done);
// The same on the system bus.
void listSystemInhibitors(std::function<void(std::vector<InhibitorEntry>)> done);

} // namespace kestrove::platform
