/*
 * Gathers what the tray menu shows from the services and the job launcher, and carries out the
 * command of a chosen item. The services used here are pointers that may be null, so they are
 * tested before use. The one state kept here is whether sleep was left off; the lid guard's
 * answers set and clear it later through callbacks. Such changes are reported through changed(),
 * which does nothing when no listener is plugged in.
 */
#include "app/ShellStatus.h"

#include "app/JobLauncher.h"
#include "app/ShellServices.h"
#include "core/Texts.h"

#include <QPointer>

namespace kestrove {

ShellStatus::ShellStatus(const ShellServices& services, ShellCard& card, JobLauncher& jobs, QObject* parent)
    : QObject(parent), services_(services), card_(card), jobs_(jobs)
{
    connect(&jobs_, &JobLauncher::movesChanged, this, &ShellStatus::changed);
}

void ShellStatus::changed()
{
    if (services_.menuChanged) services_.menuChanged();
}

void ShellStatus::checkSleepStuck()
{
    if (!services_.lid) return;
    // The answer may come after this object is gone, so the callback holds a guarded pointer and
    // not `this`.
    QPointer<ShellStatus> self(this);
    services_.lid->isSleepDisabled([self](bool disabled) {
        // While our own guard runs, sleep is off on purpose.
        ShellStatus* s = self.data();
        if (!s || s->services_.lid->isOn()) return;
        s->sleepIsStuck_ = disabled;
        s->changed();
    });
}

void ShellStatus::repairSleep()
{
    if (!services_.lid) return;
    QPointer<ShellStatus> self(this);
    services_.lid->letSleepAgain([self](bool done) {
        ShellStatus* s = self.data();
        // A repair that didn't succeed leaves the flag set, so the menu goes on offering the item.
        if (!s || !done) return;
        s->sleepIsStuck_ = false;
        s->changed();
    });
}

StatusMenuState ShellStatus::menuState() const
{
    StatusMenuState state;
    state.awakeOn = services_.awake && services_.awake->isOn();
    // Without the service the line still needs a text; awakeOn stays false, which leaves the item
    // without a command.
    state.awakeText = services_.awake ? services_.awake->statusText() : localize("Keep awake is off");
    state.focusOn = services_.focus && services_.focus->isOn();
    state.movesToUndo = static_cast<int>(jobs_.lastMoves().size());
    state.sleepIsStuck = sleepIsStuck_;
    return state;
}

void ShellStatus::runMenuCommand(MenuCommand command)
{
    const ShellWindows& windows = services_.windows;
    switch (command) {
    case MenuCommand::none: return;
    case MenuCommand::stopAwake:
        if (services_.awake) services_.awake->stop();
        return;
    case MenuCommand::stopFocus:
        if (services_.focus) services_.focus->stop();
        changed();
        return;
    case MenuCommand::undoMoves: jobs_.undoMoves(); return;
    case MenuCommand::repairSleep: repairSleep(); return;
    case MenuCommand::showWelcome:
        if (windows.welcome)
            windows.welcome();
        else
            card_.showNotAvailable();
        return;
    case MenuCommand::installUpdate:
        if (windows.installUpdate)
            windows.installUpdate();
        else
            card_.showNotAvailable();
        return;
    case MenuCommand::showSettings:
        if (windows.settings)
            windows.settings();
        else
            card_.showNotAvailable();
        return;
    case MenuCommand::quit: Q_EMIT quitRequested(); return;
    }
}

void ShellStatus::awakeChanged()
{
    // The guard is stopped only once keep awake is off: awakeWithLidClosed turns the guard on
    // first, and keep awake coming on after it must not end it.
    if (services_.awake && !services_.awake->isOn() && services_.lid) services_.lid->stop();
    changed();
}

void ShellStatus::lidGuardStopped()
{
    if (services_.awake) services_.awake->stop();
    card_.show(plainCard(QStringLiteral("thermometer.high"), localize("Keep awake is off"),
                         localize("The computer was getting hot.")));
}

} // namespace kestrove
