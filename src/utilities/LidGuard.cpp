/*
 * Keeps a lid inhibition while its conditions hold, and finds or ends such holds in other runs.
 * LidGuard::start asks for the inhibition; once it is held, the timer runs check, which reports
 * heat and stops the guard on a low battery. isSleepDisabled and letSleepAgain work from the
 * system's inhibitor list instead, filtered by sleepHeldByOtherRun. Answers can arrive late, so
 * start and check compare a remembered generation_, which stop raises to make pending answers
 * stale. Hardware and desktop access comes in through LidGuardParts.
 */
#include "utilities/LidGuard.h"

#include "core/Texts.h"
#include "platform/system/OtherRuns.h"
#include "tools/FileOperations.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace kestrove {

using namespace std::chrono_literals;

LidGuardParts systemLidGuardParts(const QString& thermalRoot)
{
    LidGuardParts parts;
    parts.inhibitor = platform::makeLidInhibitor();
    parts.battery = platform::makeBatteryMonitor();
    parts.thermal = [thermalRoot] { return platform::readThermalZones(thermalRoot); };
    parts.inhibitors = [](std::function<void(std::vector<platform::InhibitorEntry>)> done) {
        platform::listSystemInhibitors(std::move(done));
    };
    parts.askToQuit = [](uint pid) {
        return platform::askOtherRunToQuit(pid, QCoreApplication::applicationFilePath());
    };
    return parts;
}

LidGuard::LidGuard(LidGuardParts parts, QObject* parent) : QObject(parent), parts_(std::move(parts))
{
    timer_.setInterval(parts_.interval);
    connect(&timer_, &QTimer::timeout, this, &LidGuard::check);
}

LidGuard::~LidGuard()
{
    stop();
}

void LidGuard::start(std::function<void(bool, const QString&)> done)
{
    // Drops an earlier hold and outdates a start still waiting. From generation 4, stop makes 5
    // and this start takes 6; a later stop makes 7, so an answer carrying 6 no longer turns the
    // guard on.
    stop();
    const quint64 generation = ++generation_;
    QPointer<LidGuard> self(this);
    parts_.inhibitor->take(QString::fromLatin1(kLidGuardOwner), localize("Awake, even with the lid closed"),
                           [this, self, generation, done = std::move(done)](platform::LidInhibitor::Answer answer) {
                               if (!self) return;
                               const bool on =
                                   answer == platform::LidInhibitor::Answer::held && generation == generation_;
                               if (on) {
                                   isOn_ = true;
                                   // Forgetting the last reading lets a guard that starts on a hot
                                   // computer report it at its first check.
                                   hot_ = false;
                                   timer_.start();
                               }
                               if (done) done(on, on ? QString() : lidRefusalText(answer));
                           });
}

void LidGuard::stop()
{
    ++generation_;
    timer_.stop();
    // Called even while isOn_ is false, since a take may still be awaiting its answer.
    parts_.inhibitor->release();
    isOn_ = false;
}

void LidGuard::check()
{
    if (!isOn_) return;
    const bool hot = tooHot(parts_.thermal());
    // Only the change from cool to hot is signalled: readings of cool, hot, hot, cool, hot emit
    // twice. Heat alone doesn't stop the guard here; that is left to whoever receives the signal.
    const bool becameHot = hot && !hot_;
    hot_ = hot;
    if (becameHot) {
        Q_EMIT gettingHot();
        // A directly connected slot may have called stop, and then the battery needs no reading.
        if (!isOn_) return;
    }
    const quint64 generation = generation_;
    QPointer<LidGuard> self(this);
    parts_.battery->read([this, self, generation](std::optional<platform::BatteryState> battery) {
        // The reading is dropped if the guard was destroyed, stopped or restarted meanwhile, so it
        // can't end a newer hold.
        if (!self || generation != generation_ || !isOn_) return;
        // Like the lid switch itself would: the computer may sleep again before the battery is
        // empty. Keep awake goes on with the lid open.
        if (batteryTooLow(battery)) stop();
    });
}

void LidGuard::isSleepDisabled(std::function<void(bool)> done)
{
    const uint ownPid = uint(QCoreApplication::applicationPid());
    // The callback doesn't capture the guard, so it may run after the guard is gone. done is
    // called untested and must not be empty.
    parts_.inhibitors([ownPid, done = std::move(done)](std::vector<platform::InhibitorEntry> entries) {
        done(sleepHeldByOtherRun(entries, ownPid));
    });
}

void LidGuard::letSleepAgain(std::function<void(bool)> done)
{
    const uint own = uint(QCoreApplication::applicationPid());
    parts_.inhibitors(
        [own, askToQuit = parts_.askToQuit, done = std::move(done)](std::vector<platform::InhibitorEntry> all) {
            bool asked = false;
            bool refused = false;
            for (const platform::InhibitorEntry& entry : all) {
                // Wrapping the single entry in a list applies the same test as isSleepDisabled, so
                // both agree on what counts.
                if (!sleepHeldByOtherRun({entry}, own)) continue;
                // A refusal doesn't end the loop, so the remaining runs are still asked. An empty
                // askToQuit counts as a refusal.
                if (askToQuit && askToQuit(entry.pid))
                    asked = true;
                else
                    refused = true;
            }
            // With two matching runs and one refusal this is false, as it is when nothing matched.
            // True means the requests went through; the inhibitor list isn't read again to confirm
            // it.
            done(asked && !refused);
        });
}

QString lidRefusalText(platform::LidInhibitor::Answer answer)
{
    using Answer = platform::LidInhibitor::Answer;
    switch (answer) {
    case Answer::unavailable:
        return localize("Nothing changed. This system has no login manager that can keep the lid from sleeping.");
    case Answer::overtaken:
        return localize("Nothing changed. Keep awake was changed again before the lid guard started.");
    case Answer::held:
    case Answer::refused: break;
    }
    return localize("Nothing changed. The system doesn't allow keeping the computer awake with the lid closed.");
}

bool batteryTooLow(const std::optional<platform::BatteryState>& battery)
{
    // An unreadable battery, a missing percentage or mains power counts as not low, so the guard
    // stays on. Exactly 20.0 is still enough; 19.9 is not.
    return battery && battery->onBattery && battery->percentage && *battery->percentage < 20.0;
}

// Trip points at or below 40 °C are placeholders some firmware reports, not real limits.
static constexpr double kLowestRealTrip = 40.0;
static constexpr double kWithoutTrips = 90.0;

bool tooHot(const std::vector<platform::ThermalZone>& zones)
{
    return std::any_of(zones.begin(), zones.end(), [](const platform::ThermalZone& zone) {
        std::optional<double> limit;
        for (const auto& trip : zone.trips) {
            const bool cooling = trip.type == QLatin1String("passive") || trip.type == QLatin1String("hot") ||
                                 trip.type == QLatin1String("critical");
            // Keeps the lowest usable limit. With passive trips at 35 and 85 and a critical one at
            // 105, 35 is skipped and 85 wins, so the zone is too hot from 85 °C.
            if (cooling && trip.celsius > kLowestRealTrip && (!limit || trip.celsius < *limit)) limit = trip.celsius;
        }
        // A zone with no usable trip is measured against 90 °C. One hot zone is enough, and an
        // empty list is never too hot.
        return zone.celsius >= limit.value_or(kWithoutTrips);
    });
}

bool sleepHeldByOtherRun(const std::vector<platform::InhibitorEntry>& entries, uint ownPid)
{
    return std::any_of(entries.begin(), entries.end(), [ownPid](const platform::InhibitorEntry& e) {
        // Splitting compares whole items: "idle:sleep" matches through "sleep", while
        // "idle:shutdown" doesn't. Only "block" counts, because a "delay" inhibitor merely
        // postpones sleep.
        const QStringList what = e.what.split(QLatin1Char(':'));
        return e.who == QLatin1String(kLidGuardOwner) && e.mode == QLatin1String("block") && e.pid != ownPid &&
               (what.contains(QLatin1String("sleep")) || what.contains(QLatin1String("handle-lid-switch")));
    });
}

bool runAsAdmin(const QString& program, const QStringList& arguments)
{
    try {
        // pkexec waits for the user to authenticate, so that time counts towards the 300 s.
        const CommandResult result = runCommand(QStringLiteral("pkexec"), QStringList{program} + arguments, 300s);
        return result.status == 0;
    } catch (const std::exception&) {
        // Refusal, a non-zero exit and an exception all read as false, so callers can't tell them
        // apart.
        return false;
    }
}

} // namespace kestrove
