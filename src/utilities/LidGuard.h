#pragma once

#include "platform/dbus/Logind.h"
#include "platform/dbus/UPower.h"
#include "platform/system/Thermal.h"
#include "utilities/UtilityPorts.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrove {

// What the lid guard is made of; the app takes systemLidGuardParts(), tests put in fakes.
struct LidGuardParts {
    std::unique_ptr<platform::LidInhibitor> inhibitor;
    std::unique_ptr<platform::BatteryMonitor> battery;
    std::function<std::vector<platform::ThermalZone>()> thermal;
    std::function<void(std::function<void(std::vector<platform::InhibitorEntry>)>)> inhibitors;
    // Asks the process `pid`, another run of this app, to quit; false when it can't be asked.
    std::function<bool(uint pid)> askToQuit;
    std::chrono::milliseconds interval{5000}; // between two checks of battery and heat
};

// logind and UPower of the system, the thermal zones under `thermalRoot`.
LidGuardParts systemLidGuardParts(const QString& thermalRoot = QStringLiteral("/sys/class/thermal"));

// Keeps the computer awake with the lid closed while keep awake runs in lid-closed mode. The
// inhibitor it holds ends with the process, so sleep can never be left off after a quit or a
// crash. While on it checks every few seconds that the battery is not below 20 % (else it lets
// the computer sleep again by itself) and that the computer is not getting hot (else it asks
// its owner through gettingHot to end keep awake). Lives on the main thread.
class LidGuard final : public QObject, public LidGuardPort {
    Q_OBJECT
public:
    explicit LidGuard(LidGuardParts parts = systemLidGuardParts(), QObject* parent = nullptr);
    ~LidGuard() override;

    // Takes the inhibitor; `done` runs later on the main thread with whether the guard is on,
    // and if not, why.
    void start(std::function<void(bool on, const QString& whyNot)> done) override;
    void start() { start(nullptr); }

    // Lets the computer sleep with the lid closed again; also cancels a start still waiting
    // for its answer. Harmless when off.
    void stop() override;

    bool isOn() const override { return isOn_; }

    // Whether sleep is held off by an inhibitor of ours that this process does not own (an
    // earlier run of the app that still lives); answers later on the main thread.
    void isSleepDisabled(std::function<void(bool)> done) override;

    // Sleep is held off only by another run of the app that still lives (logind lets an
    // inhibitor go with its process): that run is asked to quit, as a log-out would. True when
    // every such run was asked.
    void letSleepAgain(std::function<void(bool)> done) override;

Q_SIGNALS:
    // Asks the owner to end keep awake because the computer got hot.
    void gettingHot();

private:
    void check();

    LidGuardParts parts_;
    QTimer timer_;
    bool isOn_ = false;
    bool hot_ = false;
    quint64 generation_ = 0;
};

// The name our inhibitors carry in logind's list.
inline const char* const kLidGuardOwner = "Kestrove";

// The card's text for a lid guard that couldn't be taken.
QString lidRefusalText(platform::LidInhibitor::Answer answer);

// On battery and below 20 %. Unknown power (no UPower) or an unknown charge never counts.
bool batteryTooLow(const std::optional<platform::BatteryState>& battery);

// Whether any thermal zone has reached the point where the kernel starts to cool it down (its
// lowest passive, hot or critical trip point above 40 °C), or 90 °C in a zone without one.
bool tooHot(const std::vector<platform::ThermalZone>& zones);

// Whether the list holds a blocking sleep or lid-switch inhibitor named after us in another process.
bool sleepHeldByOtherRun(const std::vector<platform::InhibitorEntry>& entries, uint ownPid);

// Runs a program with administrator rights through pkexec, which asks for the password with
// the desktop's own dialog; the program and its arguments are passed as they are, never
// through a shell. True when it ran and exited with status 0; false when the dialog was
// refused or cancelled, pkexec is missing, or the program failed. Blocks until it ends, at
// most a few minutes: call it off the main thread.
bool runAsAdmin(const QString& program, const QStringList& arguments);

} // namespace kestrove
