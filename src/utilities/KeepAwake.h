#pragma once

#include "platform/dbus/Inhibit.h"
#include "utilities/UtilityPorts.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

// Keeps the computer and its display from sleeping through idleness, until the user turns it
// off or for a number of hours, by holding one idle inhibition of the desktop while it is on.
// Lives on the main thread for the whole run.
//
// Taking the inhibition asks a desktop service over D-Bus, so `start` answers later through
// its `done` callback: true once the computer is kept awake, false when no service took the
// inhibition or a later start or stop overtook this one. Until then keep awake reads as off.
class KeepAwake final : public QObject, public KeepAwakePort {
    Q_OBJECT
public:
    explicit KeepAwake(std::unique_ptr<platform::IdleInhibitor> inhibitor = platform::makeIdleInhibitor(),
                       QObject* parent = nullptr);
    ~KeepAwake() override;

    using Done = std::function<void(bool awake)>;

    // `hours` none means until turned off; `lidToo` marks lid-closed mode, given only after the
    // lid guard started. An earlier period is stopped first (silently in lid-closed mode, so that
    // the owner does not stop the guard it has just started for this request). A start that
    // fails announces once that keep awake is off (changed), also in lid-closed mode: the
    // owner then stops the lid guard, which must not hold the lid open on its own.
    void start(std::optional<double> hours, bool lidToo, Done done) override;
    void start(std::optional<double> hours, bool lidToo) { start(hours, lidToo, Done()); }

    // Ends keep awake and any pending start; safe at any time. Announces only when it was on.
    void stop() override;

    // One line for the status menu and the result card, in the interface language.
    QString statusText() const override;

    bool isOn() const override { return isOn_; }
    bool lidToo() const { return lidToo_; }
    std::optional<QDateTime> until() const { return until_; }

Q_SIGNALS:
    // After every change of state, on the main thread.
    void changed();

private:
    void announce();
    void endIfDue();

    std::unique_ptr<platform::IdleInhibitor> inhibitor_;
    platform::IdleInhibitor::Token token_ = 0;
    QTimer timer_;
    bool isOn_ = false;
    std::optional<QDateTime> until_;
    bool lidToo_ = false;
    // Counts starts and stops, so that a late answer to an overtaken start is recognised.
    quint64 generation_ = 0;
    bool quiet_ = false; // the stop inside a lid-closed start says nothing
};

// The end time of a timed period as the status text shows it: hour and minute on a 24-hour
// clock, in the locale "tr_TR" for a Turkish interface and "en_GB" otherwise ("14:30").
QString awakeEndTime(const QDateTime& until);

} // namespace kestrove
