/*
 * Checks that actions, hot keys, menu commands and changed settings reach the right service and
 * that the user is told the outcome. Each test builds a Shell of fakes, and the function some pass
 * to it swaps in their own engines, windows or editor. Calls to the fakes are collected in
 * shell.log in the order they came, and cards in shell.card. Time and worker jobs stand still
 * until a test calls threads.advance or threads.runWork, so delays can be checked to the
 * millisecond.
 */
#include "ShellFakes.h"

#include "support/English.h"
#include "tools/JobRunner.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::testing;
using namespace std::chrono_literals;

namespace {

using English = kestrove::testing::EnglishInterface;

// The card title for a tool or window that has nothing plugged in. The table below expects it, and
// the hook test makes sure it is gone once the hooks are there.
const QString unavailable = QStringLiteral("This tool isn't available yet");

using DispatchTable = English;

// Every action reaches the service it belongs to. `road` lists what the fakes were asked, in
// order; `card` is the title of the card shown at once (empty: none).
TEST_F(DispatchTable, EachActionReachesItsService)
{
    struct Case {
        Action action;
        QStringList files;
        QStringList road;
        QString card;
        // True where exactly one job must be left waiting for a worker. These are the same rows
        // that show "Working…".
        bool startsWork = false;
    };
    const QStringList one{"/in/a.png"};
    // Some rows hold a rule of their own. "awake.start 1" carries the hours and "-" means no
    // limit. The lid guard is stopped before every start, and for awakeLid it is started again
    // before keep awake. A terminal without a file does nothing. A recipe with an unknown id is
    // silent, while a known one without a runner gets the unavailable card. No time passes here,
    // so pickColour gets no further than hiding the card.
    const std::vector<Case> cases{
        {Action::convert(ImageFormat::png), one, {}, "Working…", true},
        {Action::Kind::mergePDF, {"/a.pdf", "/b.pdf"}, {}, "Working…", true},
        {Action::Kind::duplicate, one, {}, "Working…", true},
        {Action::Kind::zip, one, {}, "Working…", true},
        {Action::Kind::readText, one, {}, "Working…", true},
        {Action::Kind::pdfText, one, {}, "Working…", true},
        {Action::Kind::copyPath, one, {}, "Path copied"},
        {Action::Kind::crop, one, {"card.hide"}, unavailable},
        {Action::Kind::uninstall, one, {"card.hide"}, unavailable},
        {Action::Kind::clipboard, {}, {"clipboard.show"}, {}},
        {Action::Kind::music, {}, {}, unavailable},
        {Action::Kind::float_, {"/in/a.png", "/in/b.pdf"}, {"card.hide", "shelf.add /in/a.png,/in/b.pdf"}, {}},
        {Action::Kind::pickColour, {}, {"card.hide"}, {}},
        {Action::Kind::emoji, {}, {"tools.emoji"}, {}},
        {Action::Kind::airDrop, one, {"card.hide", "tools.send /in/a.png"}, {}},
        {Action::Kind::missionControl, {}, {"tools.overview"}, {}},
        {Action::Kind::more, {}, {}, {}},
        {Action::Kind::focus, {}, {"focus.start"}, {}},
        {Action::Kind::terminal, one, {"tools.terminal /in/a.png"}, {}},
        {Action::Kind::terminal, {}, {}, {}},
        {Action::Kind::mute, {}, {"tools.mute 1"}, "Sound is off"},
        {Action::Kind::darkMode, {}, {"tools.darkMode"}, {}},
        {Action::Kind::keyLock, {}, {"keys.start"}, {}},
        {Action::awake(1.0), {}, {"lid.stop", "awake.start 1"}, "Awake"},
        {Action::awake(std::nullopt), {}, {"lid.stop", "awake.start -"}, "Awake"},
        {Action::Kind::awakeLid, {}, {"lid.stop", "lid.start", "awake.start - lid"}, "Awake, even with the lid closed"},
        {Action::Kind::awakeOff, {}, {"awake.stop"}, "Keep awake is off"},
        {Action::Kind::downloads, {}, {"open /home/u/Downloads"}, {}},
        {Action::Kind::chooseFiles, {}, {"chooseFiles"}, {}},
        {Action::Kind::moveTo, one, {"card.hide", "chooseFolder Move here in /in"}, {}},
        {Action::Kind::copyTo, one, {"card.hide", "chooseFolder Copy here in /in"}, {}},
        {Action::recipe(QUuid::createUuid()), one, {}, {}},
        {Action::recipe(defaultRecipe().id), one, {}, unavailable},
    };
    for (const Case& c : cases) {
        // A fresh shell for each row keeps one action's calls and cards out of the next one's
        // lists.
        Shell shell;
        shell.dispatch->runAction({c.action, c.files, false, false});
        const QString what = actionText(c.action);
        EXPECT_EQ(shell.log, c.road) << what.toStdString();
        // Rows with an empty title rely on last() giving an empty card when none was shown.
        EXPECT_EQ(shell.card.last().title, c.card) << what.toStdString();
        EXPECT_EQ(shell.threads.pending.size(), c.startsWork ? 1u : 0u) << what.toStdString();
    }
}

// The windows still to come open through their one hook once it is plugged in.
TEST_F(DispatchTable, WindowsStillToComeOpenThroughTheirHook)
{
    QStringList opened;
    Shell shell([&](ShellServices& s) {
        s.windows.clipboard = [&] { opened << "clipboard"; };
        s.windows.shelf = [&](const QStringList& files) { opened << "shelf " + files.join(','); };
        s.windows.music = [&] { opened << "music"; };
        s.windows.settings = [&] { opened << "settings"; };
        s.windows.welcome = [&] { opened << "welcome"; };
        s.windows.installUpdate = [&] { opened << "installUpdate"; };
    });
    shell.dispatch->runAction({Action::Kind::clipboard});
    shell.dispatch->runAction({Action::Kind::float_, {"/a.png", "/b.png"}});
    shell.dispatch->runAction({Action::Kind::music});
    for (MenuCommand command : {MenuCommand::showSettings, MenuCommand::showWelcome, MenuCommand::installUpdate})
        shell.dispatch->status().runMenuCommand(command);
    EXPECT_EQ(opened,
              (QStringList{"clipboard", "shelf /a.png,/b.png", "music", "settings", "welcome", "installUpdate"}));
    // None of the six may fall back to the unavailable card. Having shown no card at all passes
    // too.
    for (const CardContent& card : shell.card.shown) EXPECT_NE(card.title, unavailable);
}

TEST_F(DispatchTable, TheClipboardHotKeyOpensTheHistoryAndACopyBackSaysHowToPaste)
{
    Shell shell;
    shell.dispatch->handleHotAction(HotAction::clipboard);
    // After a whole second the log must still hold a single entry, so nothing delayed opens the
    // history again.
    shell.threads.advance(1s);
    EXPECT_EQ(shell.log, QStringList{"clipboard.show"});
    shell.dispatch->clipCopied();
    EXPECT_EQ(shell.card.last().symbol, "list.clipboard");
    EXPECT_EQ(shell.card.last().title, "Copied");
    EXPECT_EQ(shell.card.last().detail, "Ctrl+V pastes it");
    // The reason passed in becomes the card's title word for word.
    shell.dispatch->clipNotCopied(QStringLiteral("This clip can't be copied any more"));
    EXPECT_EQ(shell.card.last().title, "This clip can't be copied any more");
}

// The quick dial's hand-offs to the desktop: each either reaches the desktop or says on a card
// why it couldn't; none ends in silence.
TEST_F(DispatchTable, HandOffsToTheDesktopSayWhenNothingTakesThem)
{
    struct Case {
        Action action;
        // Sets the one refusal on the fresh fake before the action runs, so that each row fails in
        // just one way.
        std::function<void(FakeTools&)> breakIt;
        QString card;
    };
    const std::vector<Case> cases{
        {Action::Kind::emoji, [](FakeTools& t) { t.emojiError = "No emoji picker is installed"; },
         "No emoji picker is installed"},
        {Action::Kind::airDrop, [](FakeTools& t) { t.sendError = "Nothing here can send files to a nearby device"; },
         "Nothing here can send files to a nearby device"},
        {Action::Kind::missionControl, [](FakeTools& t) { t.overview = false; },
         "This desktop has no window overview that can be opened from here"},
        {Action::Kind::pickColour, [](FakeTools& t) { t.pickError = "The screen couldn't be captured"; },
         "The screen couldn't be captured"},
    };
    for (const Case& c : cases) {
        Shell shell;
        c.breakIt(shell.tools);
        // The file is there for the sending row. The table above runs the other three actions
        // without one.
        shell.dispatch->runAction({c.action, {"/in/a.png"}, false, false});
        // Long enough for the colour pick, which asks the screen only after 300 ms. Without it
        // that row would have no card yet.
        shell.threads.advance(1s);
        EXPECT_EQ(shell.card.last().title, c.card) << actionText(c.action).toStdString();
        EXPECT_TRUE(shell.card.last().isError) << actionText(c.action).toStdString();
    }
}

// The screen is read once the dial has left it. A picked colour is on the clipboard as #RRGGBB
// with its card and swatch; a cancelled pick leaves nothing.
TEST_F(DispatchTable, APickedColourIsCopiedAndACancelledPickIsSilent)
{
    Shell shell;
    // The parts are chosen to need rounding: 0.42 × 255 = 107.1 gives 107, or 6B, and 0.32 × 255 =
    // 81.6 gives 82, or 52. With 1.0 as FF this makes #FF6B52.
    shell.tools.picked = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
    shell.dispatch->runAction({Action::Kind::pickColour});
    // One millisecond short of the delay, so that this step and the next pin it to exactly 300 ms.
    shell.threads.advance(299ms);
    EXPECT_FALSE(shell.log.contains("tools.pickColour")) << "the dial is still on the screen";
    shell.threads.advance(1ms);
    EXPECT_TRUE(shell.log.contains("tools.pickColour"));
    EXPECT_EQ(shell.desktop.copied, QStringList{"#FF6B52"});
    EXPECT_EQ(shell.card.last().title, "#FF6B52 copied");
    EXPECT_EQ(shell.card.last().symbol, "eyedropper");
    EXPECT_EQ(shell.card.last().swatch, QColor(0xFF, 0x6B, 0x52));

    // The fake has neither a colour nor an error set, which is how a cancelled pick looks. An
    // error would have shown a card.
    Shell cancelled;
    cancelled.dispatch->runAction({Action::Kind::pickColour});
    cancelled.threads.advance(300ms);
    EXPECT_TRUE(cancelled.desktop.copied.isEmpty());
    EXPECT_TRUE(cancelled.card.shown.isEmpty());
}

TEST_F(DispatchTable, TheMusicActionTogglesThePlayer)
{
    int toggles = 0;
    // The same hook is called on each run, so whether that opens or closes the player is left to
    // what stands behind it.
    Shell shell([&](ShellServices& s) { s.windows.music = [&] { ++toggles; }; });
    shell.dispatch->runAction({Action::Kind::music});
    shell.dispatch->runAction({Action::Kind::music});
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(shell.card.last().title.isEmpty()); // no card
}

TEST_F(DispatchTable, EditorsOpenWithTheirFilesAndSaveThroughAJob)
{
    std::function<void(JobBody)> save;
    QString opened;
    Shell shell([&](ShellServices& s) {
        // Stands in for the editor window: it keeps the callback so that the test can save later,
        // as a user would. Returning true says that an editor has opened, and no card is shown
        // then.
        s.openEditor = [&](const Action& action, const QStringList& files, const std::function<void(JobBody)>& done) {
            opened = actionText(action) + " " + files.join(',');
            save = done;
            return true;
        };
    });
    shell.dispatch->runAction({Action::Kind::resize, {"/a.png", "/b.png"}, true, false});
    EXPECT_EQ(opened, "resize /a.png,/b.png");
    EXPECT_TRUE(shell.card.shown.isEmpty());
    ASSERT_TRUE(save);
    // The editor hands over a job body instead of a result, so the saving itself goes to the
    // worker queue with its busy card like other jobs.
    save([](const JobContext&) {
        JobResult r;
        r.outputs << "/out/a resized.png";
        return r;
    });
    EXPECT_EQ(shell.card.last().title, "Working…");
    shell.threads.runWork();
    // With a single output the title is its file name, and the detail takes just the last folder
    // of its path.
    EXPECT_EQ(shell.card.last().title, "a resized.png");
    EXPECT_EQ(shell.card.last().detail, "Saved to out") << "the editor's job keeps the request's drop flag";
}

TEST_F(DispatchTable, RecipesRunEachFileThroughTheRunner)
{
    QStringList ran;
    Shell shell([&](ShellServices& s) {
        s.runRecipe = [&](const JobContext&, const QString& file, const Recipe& recipe) -> QString {
            ran << file + " " + recipe.name;
            // The exception counts as a failure of this one file: its text ends up in the card,
            // and the output of the other file is kept.
            if (file.endsWith("bad.jpg")) throw ToolError("This file can't be read");
            return file + ".done";
        };
    });
    shell.dispatch->runAction({Action::recipe(defaultRecipe().id), {"/a.jpg", "/bad.jpg"}, false, false});
    shell.threads.runWork();
    EXPECT_EQ(ran, (QStringList{"/a.jpg " + defaultRecipe().name, "/bad.jpg " + defaultRecipe().name}));
    // The title names the one output that was made, while the failure goes into the detail,
    // counted against both files.
    EXPECT_EQ(shell.card.last().title, "a.jpg.done");
    EXPECT_TRUE(shell.card.last().detail.endsWith("1 of 2 failed: This file can't be read"));
}

TEST_F(DispatchTable, GroupJobsRunTheEnginesOnAWorkerWithTheSettingsSnapshot)
{
    std::optional<QString> seenFolder;
    Shell shell([&](ShellServices& s) {
        // Returning the first file's name shows how the files are handed over: both /a.heic.png
        // and /b.heic.png come out, so the engine ran once for each file instead of once for the
        // pair.
        s.engines[Action::Kind::convert] = [&](const JobContext& ctx, const QStringList& files, const Action&) {
            seenFolder = ctx.savingFolder;
            return files.first() + ".png";
        };
    });
    Prefs prefs = shell.settings.prefs();
    prefs.place = SavePlace::folder;
    prefs.folder = shell.path("Results");
    shell.settings.setPrefs(prefs);
    shell.dispatch->runAction({Action::convert(ImageFormat::png), {"/a.heic", "/b.heic"}, false, false});
    EXPECT_EQ(shell.card.last().detail, "2 files");
    // A change after the start doesn't reach the running job.
    prefs.folder = shell.path("Elsewhere");
    // This lands between queueing and running the job. Reading the settings on the worker would
    // give "Elsewhere" and fail the check below.
    shell.settings.setPrefs(prefs);
    shell.threads.runWork();
    EXPECT_EQ(seenFolder, shell.path("Results"));
    EXPECT_EQ(shell.card.last().title, "2 files");
    EXPECT_EQ(shell.card.last().outputs, (QStringList{"/a.heic.png", "/b.heic.png"}));
}

TEST_F(DispatchTable, ADroppedJobTakesItsContextOnceAndCleansTheInboxWithIt)
{
    Shell shell([](ShellServices& s) {
        s.engines[Action::Kind::readText] = [](const JobContext&, const QStringList&, const Action&) {
            return QStringLiteral("words");
        };
    });
    const QString inbox = shell.path("tmp/kestrove-inbox/1");
    ASSERT_TRUE(QDir().mkpath(inbox));
    // One action makes a file and the other gives text for the clipboard, and both have to clean
    // up the received file.
    for (const Action& action : {Action(Action::Kind::duplicate), Action(Action::Kind::readText)}) {
        const QString received = inbox + "/a.png";
        // Made anew in each round, because the job before has deleted it.
        ASSERT_TRUE(touch(received));
        // The shell is shared by both rounds, so the counter starts again to count one job at a
        // time.
        shell.contexts = 0;
        shell.dispatch->runAction({action, {received}, true, false});
        shell.threads.runWork();
        EXPECT_EQ(shell.contexts, 1) << kindName(action.kind()).toStdString();
        EXPECT_FALSE(QFile::exists(received)) << kindName(action.kind()).toStdString();
    }
    // Just one entry after both rounds: the duplicate put nothing on the clipboard.
    EXPECT_EQ(shell.desktop.copied, QStringList{"words"});
}

using Modifiers = English;

TEST_F(Modifiers, SystemActionsWaitUntilEveryModifierIsReleased)
{
    Shell shell;
    shell.desktop.modifiers = modifier::option | modifier::command | 0x10000; // caps lock doesn't count
    shell.dispatch->runAction({Action::Kind::displayOff, {}, false, false});
    shell.dispatch->runAction({Action::Kind::keyLock, {}, false, false});
    // Both actions hold back for as long as the keys are down, here far longer than the display's
    // own delay needs below.
    shell.threads.advance(500ms);
    EXPECT_TRUE(shell.log.isEmpty());
    // Letting go of one key of the two is not enough.
    shell.desktop.modifiers = modifier::command;
    shell.threads.advance(50ms);
    EXPECT_TRUE(shell.log.isEmpty());
    // Only the bit that doesn't count is left, so the wait ends within the next 50 ms.
    shell.desktop.modifiers = 0x10000;
    shell.threads.advance(50ms);
    EXPECT_EQ(shell.log, QStringList{"keys.start"}) << "the key lock runs at once, the display after a moment";
    // The display's delay starts at the release, not at the request: it was still waiting after 50
    // ms and must be through by 450 ms. A key coming up could otherwise wake the display again.
    shell.threads.advance(400ms);
    EXPECT_EQ(shell.log, (QStringList{"keys.start", "display.sleep"}));
    // A further second shows that the wait for the keys doesn't start either action again.
    shell.threads.advance(1000ms);
    EXPECT_EQ(shell.log.size(), 2) << "each runs once";
}

// Nothing to open the Downloads folder, no terminal program: each says so on a card.
TEST_F(Modifiers, FoldersAndTerminalsThatCantBeOpenedSaySoOnACard)
{
    Shell shell;
    shell.desktop.foldersOpen = false;
    // No modifiers are held in this shell, and no time has to pass before the card appears.
    shell.dispatch->runAction({Action::Kind::downloads, {}, false, false});
    ASSERT_FALSE(shell.card.shown.isEmpty());
    EXPECT_TRUE(shell.card.last().isError);
    EXPECT_EQ(shell.card.last().title, "No file manager could open the folder");

    shell.tools.terminalOpens = false;
    shell.dispatch->runAction({Action::Kind::terminal, {"/in/a.png"}, false, false});
    EXPECT_EQ(shell.card.last().title, "No terminal program could be started");
    EXPECT_TRUE(shell.card.last().isError);
}

TEST_F(Modifiers, DisplaysThatCantBeTurnedOffSaySoOnACard)
{
    Shell shell;
    shell.desktop.displayCanSleep = false;
    shell.dispatch->runAction({Action::Kind::displayOff, {}, false, false});
    // Gives the delay before the display sleeps time to run out. The call is still logged, since
    // the desktop learns of the request before it can turn it down.
    shell.threads.advance(500ms);
    EXPECT_EQ(shell.log, QStringList{"display.sleep"});
    ASSERT_FALSE(shell.card.shown.isEmpty());
    EXPECT_TRUE(shell.card.last().isError);
    EXPECT_EQ(shell.card.last().title, "The display can't be turned off from here");
}

TEST_F(DispatchTable, FocusModeThatCantStartSaysWhyAndStaysOff)
{
    Shell shell;
    // A refusal text makes the fake decline to start, and that text becomes the card's title.
    shell.focus.refusal = QStringLiteral("Focus needs a compositing desktop");
    shell.dispatch->runAction({Action::Kind::focus, {}, false, false});
    EXPECT_FALSE(shell.focus.on);
    EXPECT_TRUE(shell.card.last().isError);
    EXPECT_EQ(shell.card.last().title, "Focus needs a compositing desktop");
    // The menu must not offer to stop a focus mode that never began.
    EXPECT_FALSE(shell.dispatch->status().menuState().focusOn);
}

using SettingsApplied = English;

TEST_F(SettingsApplied, KeysVisibilityAndShortcutsFollowTheSettings)
{
    Shell shell;
    // The fake turns this shortcut down as if another program held it, and takenKeys has to report
    // it.
    shell.refusedKeys = {HotAction::focus};
    Prefs first;
    first.fileKey = FileKey::control;
    first.quickKeys = QuickKeys::off;
    first.menuBar = false;
    // Without earlier settings there is nothing to compare with, so the shortcuts are registered
    // even though none was set.
    shell.dispatch->applySettings(first, std::nullopt);
    EXPECT_EQ(shell.dispatch->dial().engine().fileKey, modifier::control);
    EXPECT_EQ(shell.dispatch->dial().engine().quickKeys, 0u);
    EXPECT_EQ(shell.log, (QStringList{"status.shown 0", "hotKeys.register 0"}));
    EXPECT_EQ(shell.dispatch->takenKeys(), QList<HotAction>{HotAction::focus});

    shell.log.clear();
    Prefs accent = first;
    accent.accent = QStringLiteral("#00FF00");
    // Only the accent differs between the two, so just the visibility is applied again.
    shell.dispatch->applySettings(accent, first);
    EXPECT_EQ(shell.log, QStringList{"status.shown 0"}) << "same shortcuts: not registered again";

    shell.log.clear();
    Prefs keys = accent;
    // One shortcut is added, and the logged number goes from 0 to 1 with it.
    keys.hotKeys.insert(QStringLiteral("focus"), HotKey(40, modifier::control | modifier::option, QStringLiteral("K")));
    keys.quickKeys = QuickKeys::controlOption;
    // With the refusal lifted, the new registration must also clear the old entry from takenKeys.
    shell.refusedKeys = {};
    shell.dispatch->applySettings(keys, accent);
    EXPECT_EQ(shell.log, (QStringList{"status.shown 0", "hotKeys.register 1"}));
    EXPECT_TRUE(shell.dispatch->takenKeys().isEmpty());
    EXPECT_EQ(shell.dispatch->dial().engine().quickKeys, modifier::control | modifier::option);

    // Language is the one difference in the next step, so a rise in this count can come from
    // nothing else.
    const int before = shell.menuChanges;
    Prefs turkish = keys;
    turkish.language = AppLanguage::turkish;
    shell.dispatch->applySettings(turkish, keys);
    EXPECT_GT(shell.menuChanges, before) << "the menu is rebuilt in the new language";
}

using KeepAwakeAndSleep = English;

TEST_F(KeepAwakeAndSleep, TheLidGuardNeverRunsWithoutKeepAwake)
{
    Shell shell;
    shell.dispatch->runAction({Action::Kind::awakeLid, {}, false, false});
    EXPECT_TRUE(shell.lid.on);
    EXPECT_EQ(shell.dispatch->status().menuState().awakeText, "Awake, lid");
    // The service is stopped behind the dispatcher's back, so the test passes on the change
    // itself. Handling that notice is what switches the guard off.
    shell.awake.stop();
    shell.dispatch->status().awakeChanged();
    EXPECT_FALSE(shell.lid.on);

    // A refused guard leaves keep awake as it was, apart from the guard stopped first.
    Shell refused;
    refused.lid.allowed = false;
    refused.awake.on = true;
    refused.dispatch->runAction({Action::Kind::awakeLid, {}, false, false});
    // There is no awake.start after the refusal. The guard is asked first so that a no leaves the
    // running keep awake alone.
    EXPECT_EQ(refused.log, (QStringList{"lid.stop", "lid.start"}));
    EXPECT_TRUE(refused.awake.on);
    EXPECT_EQ(refused.card.last().title, "Refused, and why");
    EXPECT_TRUE(refused.card.last().isError);

    // Nothing on the desktop keeps it awake: say so, don't claim it is awake.
    Shell none;
    // The start itself fails here, so the card must give the reason instead of "Awake".
    none.awake.works = false;
    none.dispatch->runAction({Action::awake(std::nullopt), {}, false, false});
    EXPECT_EQ(none.card.last().title, "Nothing on this desktop can keep the computer awake");
}

TEST_F(KeepAwakeAndSleep, AHotComputerEndsKeepAwake)
{
    Shell shell;
    shell.awake.on = true;
    // The guard has stopped by itself because of heat. Keep awake has to end with it, or the
    // computer would go on running hot.
    shell.dispatch->status().lidGuardStopped();
    EXPECT_FALSE(shell.awake.on);
    EXPECT_EQ(shell.card.last().symbol, "thermometer.high");
    EXPECT_EQ(shell.card.last().title, "Keep awake is off");
    EXPECT_EQ(shell.card.last().detail, "The computer was getting hot.");
}

TEST_F(KeepAwakeAndSleep, StuckSleepIsOfferedUntilRepaired)
{
    Shell shell;
    shell.lid.sleepDisabled = true;
    // Sleep is switched off, but by the guard that is running now, so there is nothing to repair.
    shell.lid.on = true;
    shell.dispatch->status().checkSleepStuck();
    EXPECT_FALSE(shell.dispatch->status().sleepIsStuck()) << "our own guard holds it: ignored";
    shell.lid.on = false;
    // Changing the fake is not enough: the state is worked out anew when the check is called. With
    // the guard off and sleep still disabled, it counts as stuck.
    shell.dispatch->status().checkSleepStuck();
    EXPECT_TRUE(shell.dispatch->status().menuState().sleepIsStuck);
    shell.lid.repairs = false;
    shell.dispatch->status().runMenuCommand(MenuCommand::repairSleep);
    EXPECT_TRUE(shell.dispatch->status().sleepIsStuck()) << "a refused repair keeps the entry";
    // The entry goes away only after a repair that worked, so the user can try again until then.
    shell.lid.repairs = true;
    shell.dispatch->status().runMenuCommand(MenuCommand::repairSleep);
    EXPECT_FALSE(shell.dispatch->status().sleepIsStuck());
}

TEST_F(KeepAwakeAndSleep, MenuCommandsReachTheirServices)
{
    Shell shell;
    bool quitAsked = false;
    // Quitting is just a signal from the status object, which lets the test see the request
    // without ending its own process.
    QObject::connect(&shell.dispatch->status(), &ShellStatus::quitRequested, &shell.dispatch->status(),
                     [&] { quitAsked = true; });
    shell.awake.on = true;
    shell.focus.on = true;
    shell.dispatch->status().runMenuCommand(MenuCommand::stopAwake);
    shell.dispatch->status().runMenuCommand(MenuCommand::stopFocus);
    EXPECT_EQ(shell.log, (QStringList{"awake.stop", "focus.stop"}));
    // No settings window is plugged into this shell, so the command ends in the unavailable card
    // instead of silence.
    shell.dispatch->status().runMenuCommand(MenuCommand::showSettings);
    EXPECT_EQ(shell.card.last().title, unavailable);
    shell.dispatch->status().runMenuCommand(MenuCommand::quit);
    EXPECT_TRUE(quitAsked);
}

} // namespace
