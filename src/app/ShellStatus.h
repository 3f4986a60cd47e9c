#pragma once

#include "app/ShellCard.h"
#include "app/StatusMenu.h"

#include <QObject>

namespace kestrove {

struct ShellServices;
class JobLauncher;

// What the tray menu shows and does, and the state it shows beyond the services' own: whether
// sleep was left off by another run. Main thread only.
class ShellStatus final : public QObject {
    Q_OBJECT
public:
    ShellStatus(const ShellServices& services, ShellCard& card, JobLauncher& jobs, QObject* parent = nullptr);

    StatusMenuState menuState() const;
    void runMenuCommand(MenuCommand command);

    // 12 s after launch: notes whether sleep was left off by someone else.
    void checkSleepStuck();
    void repairSleep();
    bool sleepIsStuck() const { return sleepIsStuck_; }

    // Keep awake turned on or off: the lid guard never runs on its own.
    void awakeChanged();
    // The lid guard stopped itself because the computer got hot.
    void lidGuardStopped();

    // Tells the app that what the tray menu shows has changed.
    void changed();

Q_SIGNALS:
    // The menu's last item: the app quits.
    void quitRequested();

private:
    const ShellServices& services_;
    ShellCard& card_;
    JobLauncher& jobs_;
    bool sleepIsStuck_ = false;
};

} // namespace kestrove
