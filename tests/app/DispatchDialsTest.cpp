// The shell's dials opened in click mode and by the gesture: what a click or a let-go runs, and
// when the dial closes without running anything.

#include "ShellFakes.h"

#include "support/English.h"

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::testing;
using namespace std::chrono_literals;

namespace {

using English = kestrove::testing::EnglishInterface;

using ClickMode = English;

TEST_F(ClickMode, AClickOnTheDialRunsTheChosenSliceOnTheChosenFiles)
{
    Shell shell;
    // Two paths with the same extension, so the expected dial has the key "pdf" and its caption
    // counts them as "2 files".
    const QStringList files{"/p/a.pdf", "/p/b.pdf"};
    shell.dispatch->dial().openClickDial(files);
    EXPECT_TRUE(shell.dispatch->dial().clicking());
    EXPECT_EQ(shell.dial.shown.key, "pdf");
    EXPECT_EQ(shell.dial.shown.caption, "2 files");
    EXPECT_EQ(shell.dial.at, shell.desktop.at);

    // The choice has to be in place before dialClicked(), which takes it from the dial. The
    // pointer moves as well, so the position tracked last can't be the one the dial opened at.
    shell.dial.chosen = Action(Action::Kind::copyPath);
    shell.desktop.at = QPoint(520, 380);
    shell.dispatch->dial().dialClicked();
    EXPECT_EQ(shell.dial.tracked.last(), QPoint(520, 380)) << "the selection follows the pointer first";
    EXPECT_FALSE(shell.dispatch->dial().clicking());
    EXPECT_TRUE(shell.dispatch->dial().chosen().isEmpty());
    EXPECT_FALSE(shell.dial.open);
    // One copied text with the paths joined by a newline, in the order they were given, not one
    // entry for each file.
    EXPECT_EQ(shell.desktop.copied, QStringList{"/p/a.pdf\n/p/b.pdf"});
    EXPECT_FALSE(shell.dispatch->dial().engine().quickBlocked) << "click mode leaves the gesture alone";
}

TEST_F(ClickMode, AClickElsewhereClosesWithoutRunning)
{
    Shell shell;
    shell.dispatch->dial().openClickDial({"/a.png"});
    // A slice is chosen on purpose: without one, the empty clipboard below would not prove that a
    // click elsewhere ignores the choice.
    shell.dial.chosen = Action(Action::Kind::copyPath);
    shell.dispatch->dial().clickedElsewhere();
    EXPECT_FALSE(shell.dispatch->dial().clicking());
    EXPECT_TRUE(shell.dispatch->dial().chosen().isEmpty());
    EXPECT_FALSE(shell.dial.open);
    EXPECT_TRUE(shell.desktop.copied.isEmpty());
}

TEST_F(ClickMode, ClickingAGestureDialEndsTheGesture)
{
    Shell shell;
    shell.dispatch->dial().openQuickDial();
    EXPECT_EQ(shell.dial.shown.key, "quick");
    shell.dial.chosen = Action(Action::Kind::focus);
    // The same call as in click mode, but here the dial came from openQuickDial(): besides running
    // the slice it has to put the engine back to idle and block the quick gesture.
    shell.dispatch->dial().dialClicked();
    EXPECT_TRUE(shell.dispatch->dial().engine().quickBlocked);
    EXPECT_EQ(shell.dispatch->dial().engine().state, GestureEngine::State::idle);
    EXPECT_TRUE(shell.log.contains("focus.start"));
}

TEST_F(ClickMode, HotKeys)
{
    Shell shell;
    shell.dispatch->handleHotAction(HotAction::quickDial);
    EXPECT_TRUE(shell.dial.open);
    EXPECT_TRUE(shell.dispatch->dial().clicking());
    EXPECT_EQ(shell.dial.shown.key, "quick");
    shell.dispatch->handleHotAction(HotAction::quickDial);
    EXPECT_FALSE(shell.dial.open) << "the key closes the dial it opened";
    EXPECT_FALSE(shell.dispatch->dial().clicking());

    // Only the engine's state is set and no dial is opened, so the state alone must hold the key
    // back. The log is cleared because the earlier key presses may have written to it.
    shell.dispatch->dial().engine().state = GestureEngine::State::fileDial;
    shell.log.clear();
    shell.dispatch->handleHotAction(HotAction::quickDial);
    EXPECT_TRUE(shell.log.isEmpty()) << "a gesture's dial is showing";
    shell.dispatch->dial().engine().state = GestureEngine::State::idle;

    shell.dispatch->handleHotAction(HotAction::focus);
    shell.dispatch->handleHotAction(HotAction::screenshot);
    shell.threads.advance(300ms);
    // The whole list is compared, so the order counts and a stray entry fails the test.
    EXPECT_EQ(shell.log, (QStringList{"focus.start", "tools.capture area"}));

    shell.keys.on = true;
    shell.log.clear();
    for (HotAction action : {HotAction::quickDial, HotAction::clipboard, HotAction::focus, HotAction::screenshot})
        shell.dispatch->handleHotAction(action);
    // Well past the 300 ms that were enough for the capture above, so a screenshot that was only
    // delayed would show up in the log too.
    shell.threads.advance(1s);
    EXPECT_TRUE(shell.log.isEmpty()) << "every hot key waits while the keyboard is locked";
}

TEST_F(ClickMode, AScreenshotOpensTheDialOfTheNewPicture)
{
    Shell shell;
    shell.tools.shot = QStringLiteral("/home/u/Desktop/Screenshot.png");
    shell.dispatch->requestScreenshot(ShotKind::window);
    shell.threads.advance(300ms);
    EXPECT_TRUE(shell.dispatch->dial().clicking());
    EXPECT_EQ(shell.dispatch->dial().chosen(), QStringList{"/home/u/Desktop/Screenshot.png"});
    EXPECT_EQ(shell.dial.shown.key, "image");

    // A new shell with no picture set stands for a cancelled capture: neither a dial nor a card
    // may appear.
    Shell cancelled;
    cancelled.dispatch->requestScreenshot(ShotKind::area);
    cancelled.threads.advance(300ms);
    EXPECT_FALSE(cancelled.dial.open);
    EXPECT_TRUE(cancelled.card.shown.isEmpty());
}

using Gesture = English;

TEST_F(Gesture, ReleasingTheQuickKeysRunsTheSliceUnderThePointer)
{
    Shell shell;
    shell.dispatch->dial().openQuickDial();
    shell.dial.chosen = Action(Action::Kind::mute);
    shell.dispatch->dial().chooseAndClose();
    // The dial closes before the action runs.
    EXPECT_EQ(shell.log, (QStringList{"dial.open quick", "dial.close", "tools.mute 1"}));
    shell.log.clear();
    shell.dial.chosen.reset();
    // The dial was closed by the first call and not opened again, yet the close is still expected
    // in the log; only the action depends on a choice.
    shell.dispatch->dial().chooseAndClose();
    EXPECT_EQ(shell.log, QStringList{"dial.close"}) << "nothing chosen runs nothing";
}

TEST_F(Gesture, ADragThatEndsAwayFromTheDialClosesItLater)
{
    Shell shell;
    shell.dial.openDial(makeFileDial(FileKind::image, 1), {});
    shell.dispatch->dial().dragEnded();
    // The two steps bracket the delay: still open at 300 ms, closed by 350 ms.
    shell.threads.advance(300ms);
    EXPECT_TRUE(shell.dial.open);
    shell.threads.advance(50ms);
    EXPECT_FALSE(shell.dial.open);

    // A new gesture began, or another dial shows by then: it stays.
    shell.dial.openDial(makeFileDial(FileKind::image, 1), {});
    shell.dispatch->dial().dragEnded();
    // The state changes after dragEnded(), so it must be looked at when the delay runs out, not
    // when the drag ends.
    shell.dispatch->dial().engine().state = GestureEngine::State::quickDial;
    shell.threads.advance(350ms);
    EXPECT_TRUE(shell.dial.open);
    // Back to idle, so that in the next round only the change from the image dial to the pdf dial
    // can keep it open.
    shell.dispatch->dial().engine().state = GestureEngine::State::idle;
    shell.dispatch->dial().dragEnded();
    shell.dial.openDial(makeFileDial(FileKind::pdf, 1), {});
    shell.threads.advance(350ms);
    EXPECT_TRUE(shell.dial.open);
}

// The source gave the drag up over the open file dial (Esc): the dial goes at once, not when
// the button goes up; only a file dial's drag can be given up.
TEST_F(Gesture, ADragGivenUpOverTheFileDialClosesItAtOnce)
{
    Shell shell;
    // A reference, so that setting the state in the loop changes the shell's own engine.
    auto& engine = shell.dispatch->dial().engine();
    for (const auto& [state, closes] :
         {std::pair{GestureEngine::State::fileDial, true}, std::pair{GestureEngine::State::quickDial, false},
          std::pair{GestureEngine::State::idle, false}}) {
        // Opened anew in each round, since the first one closes it. No time is advanced, so the
        // close has to happen within dragAbandoned() itself.
        shell.dial.openDial(makeFileDial(FileKind::image, 1), {});
        engine.state = state;
        shell.dispatch->dial().dragAbandoned();
        EXPECT_EQ(!shell.dial.open, closes) << int(state);
    }
    engine.state = GestureEngine::State::idle;
}

} // namespace
