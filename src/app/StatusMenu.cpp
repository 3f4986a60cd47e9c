/*
 * Builds the tray menu in two steps: a state becomes a plain list of entries, and the list becomes
 * the actions of a QMenu. The list holds no widgets, so it can be compared without a menu. A
 * chosen action hands its command to the callback; nothing is carried out here.
 */
#include "app/StatusMenu.h"

#include "core/Format.h"
#include "core/Texts.h"

#include <QAction>
#include <QMenu>

namespace kestrove {

namespace {

MenuEntry item(const QString& title, MenuCommand command, QKeySequence shortcut = {})
{
    MenuEntry entry;
    entry.title = title;
    entry.command = command;
    entry.shortcut = std::move(shortcut);
    return entry;
}

MenuEntry separator()
{
    MenuEntry entry;
    entry.separator = true;
    return entry;
}

} // namespace

QList<MenuEntry> statusMenuEntries(const StatusMenuState& state)
{
    QList<MenuEntry> entries;
    // While keep awake is off this line only tells the status: the command `none` makes
    // fillStatusMenu disable it.
    MenuEntry awake = item(state.awakeText, state.awakeOn ? MenuCommand::stopAwake : MenuCommand::none);
    awake.checked = state.awakeOn;
    entries << awake;
    if (state.focusOn) entries << item(localize("Focus off"), MenuCommand::stopFocus);
    // With 3 moves the title counts 3 files; with 0 the item is left out.
    if (state.movesToUndo > 0)
        entries << item(format(localize("Undo moving %d files"), state.movesToUndo), MenuCommand::undoMoves);
    if (state.sleepIsStuck) entries << item(localize("Let this computer sleep again"), MenuCommand::repairSleep);
    entries << separator();
    entries << item(localize("How it works"), MenuCommand::showWelcome);
    if (state.updateVersion)
        entries << item(format(localize("Install Kestrove %@"), *state.updateVersion), MenuCommand::installUpdate);
    entries << item(localize("Settings…"), MenuCommand::showSettings, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    entries << separator();
    entries << item(localize("Quit Kestrove"), MenuCommand::quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    return entries;
}

void fillStatusMenu(QMenu& menu, const QList<MenuEntry>& entries, const std::function<void(MenuCommand)>& run)
{
    menu.clear();
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setShortcut(entry.shortcut);
        action->setEnabled(entry.command != MenuCommand::none);
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Copied, as is `run`, because the lambda outlives this call and `entry` only refers into
        // the caller's list.
        const MenuCommand command = entry.command;
        QObject::connect(action, &QAction::triggered, &menu, [run, command] {
            if (run) run(command);
        });
    }
}

} // namespace kestrove
