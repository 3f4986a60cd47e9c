#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace kestrove {

// What the tray menu's items do.
enum class MenuCommand {
    none,
    stopAwake,
    stopFocus,
    undoMoves,
    repairSleep,
    showWelcome,
    installUpdate,
    showSettings,
    quit
};

// Everything the tray menu shows.
struct StatusMenuState {
    QString awakeText; // keep awake's status line, already localized
    bool awakeOn = false;
    bool focusOn = false;
    int movesToUndo = 0;                  // moves of the last job that can be put back
    bool sleepIsStuck = false;            // sleep is off while the lid guard is not running
    std::optional<QString> updateVersion; // a release that can be installed
    friend bool operator==(const StatusMenuState&, const StatusMenuState&) = default;
};

// One item of the tray menu; an item without a command is shown disabled.
struct MenuEntry {
    bool separator = false;
    QString title;
    MenuCommand command = MenuCommand::none;
    bool checked = false;
    QKeySequence shortcut;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The tray menu for a state, top to bottom.
QList<MenuEntry> statusMenuEntries(const StatusMenuState& state);

// Replaces the menu's items with the entries; choosing one calls `run` with its command.
void fillStatusMenu(QMenu& menu, const QList<MenuEntry>& entries, const std::function<void(MenuCommand)>& run);

} // namespace kestrove
