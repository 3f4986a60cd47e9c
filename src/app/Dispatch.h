#pragma once

#include "app/DropIntake.h"
#include "app/GestureEngine.h"
#include "app/ShellPorts.h"
#include "app/StatusMenu.h"
#include "core/HotKey.h"
#include "core/Prefs.h"
#include "tools/Engines.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

namespace kestrove {

class Settings;

// The services the shell works with. The first four are always there; the others are absent
// until they are built, and their actions then end on a card that says so.
struct ShellServices {
    CardPort* card = nullptr;
    DialPort* dial = nullptr;
    DesktopPort* desktop = nullptr;
    ShellThreads* threads = nullptr;
    Settings* settings = nullptr;
    KeepAwakePort* awake = nullptr;
    LidGuardPort* lid = nullptr;
    FocusPort* focus = nullptr;
    KeyLockPort* keys = nullptr;
    SystemToolsPort* tools = nullptr;
    ClipboardPort* clipboard = nullptr;
    Engines engines = unavailableEngines();
    EditorLauncher openEditor;        // none: no editor windows yet
    RecipeRunner runRecipe;           // none: recipes can't run yet
    std::function<void()> toggleMusic; // slides the music player out, or hides it when it is out
    // Replaces the global shortcuts and answers the actions whose shortcut was refused.
    std::function<QList<HotAction>(const QMap<QString, HotKey>&)> registerHotKeys;
    // Shows or hides the tray icon.
    std::function<void(bool)> showStatusItem;
    // Called after every change of what the tray menu shows.
    std::function<void()> menuChanged;
    // A new folder of the inbox for received files; throws with the system's reason.
    std::function<QString()> makeInboxFolder;
    // A new job context for the settings as they are now.
    std::function<JobContext(const Prefs&)> jobContext = [](const Prefs& p) { return JobContext::current(p.saveFolderURL()); };
};

// The application shell's operations: what a chosen action does, the jobs it starts and how
// they end, click mode, the hot actions, putting moves back and the settings as they apply to
// the shell. Main thread only; jobs run on workers and come back here.
class Dispatch final : public QObject {
    Q_OBJECT

public:
    explicit Dispatch(ShellServices services, QObject* parent = nullptr);

    // ---- dispatch
    // Runs an action on files (possibly none). `dropped`: the files came from a drop on the
    // dial; `partial`: some files of that drop did not arrive.
    void runAction(const Action& action, const QStringList& files, bool dropped, bool partial);
    // Shows the busy card and runs `body` on a worker; ends in jobFinished.
    void startJob(JobBody body, const Action& action, const QStringList& files, bool dropped, bool partial);
    // A drop on the dial (the dial is closed by the caller): files run at once; promised files
    // and dragged pictures are received into a folder of the inbox first (into Downloads for
    // copying their paths, so that the paths stay good).
    void handleDrop(const DropContent& content, const Action& action);
    void handleDroppedFiles(const QStringList& files, const Action& action);
    // Promised files of a drop arrived: the action runs on what came, marked partial when a
    // source failed; nothing arrived and an error: the error card.
    void promisesArrived(const QStringList& files, const std::optional<QString>& error, const Action& action);
    void handleHotAction(HotAction action);
    // Runs `work` once no modifier key is held any more, checking every 0.05 s.
    void afterModifiersReleased(std::function<void()> work);

    // ---- the gesture's outcomes that the shell carries out with the dial
    // The dragged content is known: the dial for its kind opens at the pointer.
    void openFileDial(const DropContent& content);
    void openQuickDial();
    void chooseAndClose();
    void cancelDial();
    // A drag ended while the file dial was open: it closes 0.35 s later unless a new gesture
    // has begun or another dial shows by then.
    void dragEnded();
    void hideDialIfUnchanged(const Dial& dial);

    // ---- click mode
    void openClickDial(const QStringList& files);
    void endClickMode();
    // A click on the dial.
    void dialClicked();
    // A click anywhere else while a click-mode dial is open.
    void clickedElsewhere();
    void openFileChooser();
    bool clicking() const { return clicking_; }
    const QStringList& chosen() const { return chosen_; }

    // ---- completion
    void jobFinished(const JobResult& result, const Action& action, const QStringList& files, bool dropped,
                     bool partial);
    // The menu's undo: puts the last job's moves back.
    void undoMoves();
    // The card's Undo for a card with moves.
    void putBack(const QList<Move>& moves);
    const QList<Move>& lastMoves() const { return lastMoves_; }

    // ---- settings and the tray menu
    // The settings as they apply to the shell; `old` none for the first time at launch.
    void applySettings(const Prefs& now, const std::optional<Prefs>& old);
    const QList<HotAction>& takenKeys() const { return takenKeys_; }
    // 12 s after launch: notes whether sleep was left off by someone else.
    void checkSleepStuck();
    void repairSleep();
    bool sleepIsStuck() const { return sleepIsStuck_; }
    StatusMenuState menuState() const;
    void runMenuCommand(MenuCommand command);
    // Keep awake turned on or off: the lid guard never runs on its own.
    void awakeChanged();
    // The lid guard stopped itself because the computer got hot.
    void lidGuardStopped();
    // What the app does to quit; the menu's last item.
    std::function<void()> quit;

    // ---- system actions
    void startKeepAwake(std::optional<double> hours);
    void stopKeepAwake();
    void awakeWithLidClosed();
    void lockKeyboard();
    void toggleMute();
    void runDarkModeToggle();
    void sleepDisplay();
    void requestScreenshot(ShotKind kind);
    void copyPickedColour(const std::optional<QColor>& colour);
    void copyPaths(const QStringList& files, bool dropped);
    void copyTextOfFiles(const Action& action, const QStringList& files, bool dropped);
    // The clipboard panel copied a clip back, or could not (`text` says why).
    void clipCopied();
    void clipNotCopied(const QString& text);
    void copyRecognizedText(const std::optional<QString>& text, const std::optional<QString>& error,
                            const QStringList& files, bool dropped);

    // ---- the one place for what is not built yet
    void notAvailableYet();

    GestureEngine& engine() { return engine_; }
    const ShellServices& services() const { return services_; }

private:
    void show(const CardContent& content);
    void showError(const QString& text);
    // What the file manager's answer does: when nothing could open the folder, an error card.
    std::function<void(bool opened)> folderOpened();
    void changed();
    void moveOrCopy(const Action& action, const QStringList& files, bool dropped, bool partial);
    void runRecipeJob(const Action& action, const QStringList& files, bool dropped, bool partial);
    void openDownloads();
    void toggleFocus();
    void screenshotTaken(const std::optional<QString>& path, const std::optional<QString>& error);

    ShellServices services_;
    GestureEngine engine_;
    bool clicking_ = false;
    QStringList chosen_;
    QList<Move> lastMoves_;
    QStringList lastCreatedFolders_;
    QList<HotAction> takenKeys_;
    bool sleepIsStuck_ = false;
    // The job whose busy card shows now (0: another card), so that a job's progress never
    // writes over a later card.
    // Shows the busy card of a new job and returns the job's number.
    quint64 showBusy(const QStringList& files);

    quint64 shownJob_ = 0;
    quint64 jobCount_ = 0;
    CardContent shownBusy_;
};

} // namespace kestrove
