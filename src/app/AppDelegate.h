#pragma once

#include "app/Dispatch.h"
#include "app/StatusMenu.h"
#include "card/ResultCard.h"

#include <QMenu>
#include <QObject>
#include <QTimer>

#include <memory>

class QSystemTrayIcon;

namespace kestrove::platform {
class ButtonPresses;
class LayerOverlay;
} // namespace kestrove::platform

namespace kestrove {

class ShellThreads;
class DesktopPort;
class DialPanel;
class KeepAwake;
class FocusMode;
class KeyLock;
class LidGuard;
class SystemTools;
class MusicPanel;
class HotKeyCenter;
class InputTick;
class Board;
class ClipStore;
class ClipPanel;
class FloatPanel;
class EditorWindows;
class SettingsView;
class ShellSettingsPorts;
class ShellClipHistory;
class WaylandDial;
class CompositorTriggers;

// The composition root: makes every long-lived service of the run in a fixed order and owns
// it, connects their signals to the shell, hands the shell the windows that have plugged in,
// puts the tray icon up and runs the input tick. Main thread only.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Once the event loop runs: the tray icon and its menu, the settings applied for the first
    // time, the services' signals connected, the inbox of an earlier run cleared and the input
    // tick started. Runs once.
    void start();
    // Before the app ends: nothing it holds of the keyboard or of sleep outlives it.
    void stop();
    // Kestrove was started again while it runs: the settings window comes to the front, so the
    // app stays reachable with the tray icon hidden or missing.
    void startedAgain();
    // The settings window, made on first use and kept, shown in front.
    void showSettings();
    // The first-run page, made once and kept; "How it works" shows it again.
    void showWelcome();
    QWidget* welcomeWindow() const { return welcome_.get(); }
    // The tray's install item: the busy card while the update downloads, its failure on a card.
    void installUpdate();
    SettingsView* settingsWindow() const { return settingsWindow_.get(); }

    Dispatch& dispatch() { return *dispatch_; }
    ResultCard& card() { return card_; }
    DialPanel& panel() { return *panel_; }
    // The dial over native Wayland drags; none outside a Wayland session.
    WaylandDial* waylandDial() const { return waylandDial_.get(); }
    QSystemTrayIcon* status() const { return status_.get(); }
    QMenu& statusMenu() { return menu_; }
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

    std::unique_ptr<SystemTools> tools_;
    std::unique_ptr<DesktopPort> desktop_;
    std::unique_ptr<ShellThreads> threads_;
    std::unique_ptr<EditorWindows> editors_;
    std::unique_ptr<Dispatch> dispatch_;
    std::unique_ptr<platform::LayerOverlay> overlay_;
    std::unique_ptr<WaylandDial> waylandDial_;

    std::unique_ptr<QSystemTrayIcon> status_;
    QMenu menu_;
    QList<MenuEntry> shownEntries_;
    std::optional<bool> shownAwake_;
    std::unique_ptr<InputTick> tick_;
    // Under Wayland only: what the compositor's keys call to open a dial.
    std::unique_ptr<CompositorTriggers> triggers_;
    // Watched only while a dial waits for a click.
    std::unique_ptr<platform::ButtonPresses> presses_;
    bool launched_ = false;
    // Last, so that it goes first: it holds on to the settings and the hot keys.
    std::unique_ptr<ShellSettingsPorts> settingsPorts_;
    std::unique_ptr<ShellClipHistory> settingsClips_;
    std::unique_ptr<SettingsView> settingsWindow_;
    std::unique_ptr<QWidget> welcome_;
    QTimer updateTimer_;
};

} // namespace kestrove
