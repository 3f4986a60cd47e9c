#pragma once

#include "app/DialSession.h"
#include "app/DropIntake.h"
#include "app/JobLauncher.h"
#include "app/JobRequest.h"
#include "app/ShellCard.h"
#include "app/ShellServices.h"
#include "app/ShellStatus.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace kestrove {

// The shell's routing: what a chosen action does, by its row in the tool table (a job, an
// editor, a copy, a recipe or one of the system actions the shell carries out itself), the
// drops and the hot actions, and the settings as they apply to the shell. Its parts do the
// rest: the jobs (jobs()), the dial and click mode (dial()) and the tray menu (status()).
// Main thread only; jobs run on workers and come back here.
class Dispatch final : public QObject {
    Q_OBJECT

public:
    explicit Dispatch(ShellServices services, QObject* parent = nullptr);

    // Runs the request's action on its files (possibly none), the way its row of the tool
    // table says.
    void runAction(const JobRequest& request);

    // A drop on the dial: the dial closes and handleDrop takes it.
    void takeDrop(const DropContent& content, const Action& action);
    // Files run at once; promised files and dragged pictures are received into a folder of the
    // inbox first (into Downloads for copying their paths, so that the paths stay good).
    void handleDrop(const DropContent& content, const Action& action);
    // Promised files of a drop arrived: the action runs on what came, marked partial when a
    // source failed; nothing arrived and an error: the error card.
    void promisesArrived(const QStringList& files, const std::optional<QString>& error, const Action& action);

    void handleHotAction(HotAction action);
    // Runs `work` once no modifier key is held any more, checking every 0.05 s.
    void afterModifiersReleased(std::function<void()> work);

    // The settings as they apply to the shell; `old` none for the first time at launch.
    void applySettings(const Prefs& now, const std::optional<Prefs>& old);
    const QList<HotAction>& takenKeys() const { return takenKeys_; }

    // ---- system actions the shell carries out itself
    void startKeepAwake(std::optional<double> hours);
    void stopKeepAwake();
    void awakeWithLidClosed();
    void lockKeyboard();
    void toggleMute();
    void runDarkModeToggle();
    void sleepDisplay();
    void requestScreenshot(ShotKind kind);
    void startColourPicker();
    // The colour picker's answer.
    void copyPickedColour(const std::optional<QColor>& colour);
    // The clipboard panel copied a clip back, or could not (`text` says why).
    void clipCopied();
    void clipNotCopied(const QString& text);

    void openCharacterPalette();
    void openMissionControl();
    void sendToNearbyDevice(const QStringList& files);

    JobLauncher& jobs() { return jobs_; }
    DialSession& dial() { return dial_; }
    ShellStatus& status() { return status_; }
    ShellCard& card() { return card_; }
    const ShellServices& services() const { return services_; }

private:
    void runSystemAction(const JobRequest& request);
    void moveOrCopy(const JobRequest& request);
    void runRecipeJob(const JobRequest& request);
    void openDownloads();
    void toggleFocus();
    void screenshotTaken(const std::optional<QString>& path, const std::optional<QString>& error);
    // Opens the window when it is plugged in, else the card says it isn't available.
    void openWindow(const std::function<void()>& window);

    ShellServices services_;
    ShellCard card_;
    JobLauncher jobs_;
    DialSession dial_;
    ShellStatus status_;
    QList<HotAction> takenKeys_;
};

} // namespace kestrove
