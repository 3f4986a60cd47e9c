#pragma once

#include "app/Dispatch.h"
#include "app/StatusMenu.h"
#include "tools/ResultCard.h"

#include <QMenu>
#include <QObject>
#include <QTimer>

#include <memory>

class QSystemTrayIcon;

namespace kestrove::platform {
class ButtonPresses;
}

namespace kestrove {

class ShellThreads;
class DesktopPort;
class CardPort;
class DialPort;
class DialPanel;
class KeepAwake;
class FocusMode;
class KeyLock;
class LidGuard;
class MusicPanel;
class HotKeyCenter;
class InputTick;
class Board;
class ClipStore;
class ClipPanel;
class FloatPanel;
class EditorWindows;

// The composition root: makes every long-lived service of the run in a fixed order and owns
// it, wires the services' callbacks back into the shell (each holds the delegate weakly),
// puts the tray icon up and runs the input tick. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Once the event loop runs: the tray icon and its menu, the settings applied for the first
    // time, the services' callbacks, the inbox of an earlier run cleared and the timers started.
    void applicationDidFinishLaunching();
    // Before the app ends: nothing it holds of the keyboard or of sleep outlives it.
    void applicationWillTerminate();
    // Kestrove was started again while it runs: its menu opens at the pointer, so the app stays
    // reachable with the tray icon hidden or missing.
    void startedAgain();

    Dispatch& dispatch() { return *dispatch_; }
    ResultCard& card() { return card_; }
    DialPanel& panel() { return *panel_; }
    QSystemTrayIcon* status() const { return status_.get(); }
    QMenu& statusMenu() { return menu_; }
    InputTick& inputTick() { return *tick_; }
    ClipStore& clipStore() { return *clips_; }
    // Made on first use and kept.
    ClipPanel& clipPanel();
    FloatPanel& shelf();

private:
    // Rebuilds the tray menu and redraws the icon when what they show has changed.
    void refreshStatusItem();
    // While a dial waits for a click: ends click mode on a click elsewhere. True in click mode.
    bool watchClickMode();
    void pointerPressed(int button, QPoint where);

    std::unique_ptr<DialPanel> panel_;
    ResultCard card_;
    std::unique_ptr<KeepAwake> awake_;
    std::unique_ptr<FocusMode> focus_;
    std::unique_ptr<KeyLock> keys_;
    std::unique_ptr<LidGuard> lid_;
    std::unique_ptr<MusicPanel> music_; // made on the first music action
    std::unique_ptr<HotKeyCenter> hotKeys_;
    std::unique_ptr<Board> board_;
    std::unique_ptr<ClipStore> clips_;
    std::unique_ptr<ClipPanel> clipPanel_;
    std::unique_ptr<FloatPanel> shelf_;
    std::unique_ptr<ClipboardPort> clipboardPort_;

    std::unique_ptr<DialPort> dialPort_;
    std::unique_ptr<CardPort> cardPort_;
    std::unique_ptr<KeepAwakePort> awakePort_;
    std::unique_ptr<KeyLockPort> keysPort_;
    std::unique_ptr<LidGuardPort> lidPort_;
    std::unique_ptr<FocusPort> focusPort_;
    std::unique_ptr<SystemToolsPort> toolsPort_;
    std::unique_ptr<DesktopPort> desktop_;
    std::unique_ptr<ShellThreads> threads_;
    std::unique_ptr<EditorWindows> editors_;
    std::unique_ptr<Dispatch> dispatch_;

    std::unique_ptr<QSystemTrayIcon> status_;
    QMenu menu_;
    QList<MenuEntry> shownEntries_;
    std::optional<bool> shownAwake_;
    std::unique_ptr<InputTick> tick_;
    // Watched only while a dial waits for a click.
    std::unique_ptr<platform::ButtonPresses> presses_;
    bool launched_ = false;
};

} // namespace kestrove
