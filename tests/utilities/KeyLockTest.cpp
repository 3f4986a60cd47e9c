/*
 * Tests the keyboard lock from the unlock rule up to a real grab on an X server. KeyLock makes a
 * grab through a factory and hands it two callbacks: one that decides from the time and the two
 * Ctrl keys whether to unlock, and one that reports the release. With a fake grab the tests call
 * these themselves and can deliver a release too late. On X11 a second client shows whether keys
 * get through, and a grab attempt shows whether the keyboard is free.
 */
#include "utilities/KeyLock.h"

#include "support/TestServers.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace kestrove;
using kestrove::testing::XServer;

TEST(UnlockRule, BothCtrlKeysHeldForEightTenthsOrFiveMinutes)
{
    // One call of the rule: the seconds since the lock began, the state of the two Ctrl keys, and
    // whether this call must unlock.
    struct Step {
        double seconds;
        bool left, right;
        bool unlocks;
    };
    struct Case {
        const char* why;
        std::vector<Step> steps;
    };
    // In the restart case both keys go down at 1.0, one is up at 1.7 and both are down again at
    // 1.8. At 2.5 that makes 0.7 seconds, not yet enough, and at 2.6 it makes 0.8. The case with
    // one key ends at 299.9 to stay short of the five minutes, which unlock without any key.
    const Case cases[] = {
        {"both held 0.8 s", {{1.0, true, true, false}, {1.5, true, true, false}, {1.8, true, true, true}}},
        {"one key, however long",
         {{1.0, true, false, false}, {100.0, true, false, false}, {299.9, false, true, false}}},
        {"a release restarts the count",
         {{1.0, true, true, false},
          {1.7, true, false, false},
          {1.8, true, true, false},
          {2.5, true, true, false},
          {2.6, true, true, true}}},
        {"exactly 300 s", {{299.9, false, false, false}, {300.0, false, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The rule remembers between calls when both keys went down, so each case needs its own
        // and its steps must go forward in time.
        UnlockRule rule;
        for (const Step& s : c.steps)
            EXPECT_EQ(rule.check(s.seconds, s.left, s.right), s.unlocks) << "at " << s.seconds;
    }
}

namespace {

// Keeps the callbacks it is given, so the test can play the part of the keyboard. Stopping it
// doesn't report a release, and a refusal has to be set before start.
struct FakeGrab final : platform::KeyboardGrab {
    bool refuse = false;
    bool held = false;
    Check check;
    QObject* context = nullptr;
    std::function<void()> released;
    bool start(Check c, QObject* ctx, std::function<void()> r) override
    {
        if (refuse) return false;
        held = true;
        check = std::move(c);
        context = ctx;
        released = std::move(r);
        return true;
    }
    void stop() override { held = false; }
    bool active() const override { return held; }
};

} // namespace

TEST(KeyLock, LocksOnceShowsThePanelAndUnlocksByTheButton)
{
    FakeGrab* fake = nullptr;
    int grabs = 0;
    // Runs once for each lock that is really taken, which is why the count shows that a second
    // start does nothing. The lock owns the grab, and the plain pointer follows the newest one.
    KeyLock lock([&] {
        ++grabs;
        auto g = std::make_unique<FakeGrab>();
        fake = g.get();
        return g;
    });
    EXPECT_EQ(lock.start(), KeyLock::Start::locked);
    EXPECT_TRUE(lock.isOn());
    ASSERT_TRUE(lock.panel());
    EXPECT_TRUE(lock.panel()->isVisible());
    EXPECT_EQ(lock.start(), KeyLock::Start::locked);
    EXPECT_EQ(grabs, 1) << "already locked: nothing changes";

    auto* button = lock.panel()->findChild<QPushButton*>("unlock");
    ASSERT_TRUE(button);
    // The click also removes the panel, so the button must not be used after it.
    button->click();
    EXPECT_FALSE(lock.isOn());
    EXPECT_FALSE(lock.panel());

    // A fresh lock starts with a fresh rule: the keys of the last lock don't carry over.
    ASSERT_EQ(lock.start(), KeyLock::Start::locked);
    EXPECT_FALSE(fake->check(1.0, true, true));
    EXPECT_FALSE(fake->check(1.5, true, true));
    EXPECT_TRUE(fake->check(1.8, true, true));
    // The fake doesn't act on the rule's answer, so the lock is still on and has to be ended here.
    lock.stop();
}

TEST(KeyLock, AStaleReleaseDoesNotEndTheNextLock)
{
    std::vector<FakeGrab*> grabs;
    KeyLock lock([&] {
        auto g = std::make_unique<FakeGrab>();
        grabs.push_back(g.get());
        return g;
    });
    ASSERT_EQ(lock.start(), KeyLock::Start::locked);
    // Copied before the stop, because the grab belongs to the lock and may be gone afterwards.
    auto oldRelease = grabs.back()->released;
    lock.stop();
    ASSERT_EQ(lock.start(), KeyLock::Start::locked);
    // A release from the first lock arrives while the second is on. The lock must tell the two
    // apart, or a late message would unlock the keyboard; the second grab's own release does end
    // it.
    oldRelease();
    EXPECT_TRUE(lock.isOn());
    grabs.back()->released();
    EXPECT_FALSE(lock.isOn());
}

TEST(KeyLock, AFailedGrabChangesNothing)
{
    KeyLock lock([] {
        auto g = std::make_unique<FakeGrab>();
        g->refuse = true;
        return g;
    });
    EXPECT_EQ(lock.start(), KeyLock::Start::failed);
    EXPECT_FALSE(lock.isOn());
    EXPECT_FALSE(lock.panel());
    // The real grab, pointed at a display where no server is expected. It has to fail in the same
    // way as a refused one.
    KeyLock noDisplay([] { return platform::makeKeyboardGrab(QStringLiteral(":999")); });
    EXPECT_EQ(noDisplay.start(), KeyLock::Start::failed);
}

namespace {

struct KeyLockX11 : ::testing::Test {
    XServer x;
    xcb_connection_t* other = nullptr; // another app, which should see no keys while locked
    std::unique_ptr<KeyLock> lock;

    void SetUp() override
    {
        REQUIRE_RUNNING(x);
        REQUIRE_PROGRAM("xdotool");
        other = xcb_connect(x.display().toLatin1().constData(), nullptr);
        const xcb_window_t window = kestrove::testing::makeWindow(other, x.root(), 0, 0, 400, 300);
        // Key events go to the focused window, so the other app needs the focus for its key count
        // to mean anything.
        xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(other);
        // Gives the server time to settle. Key presses that have arrived by then are read and
        // dropped, so the tests count from zero.
        QTest::qWait(100);
        (void)kestrove::testing::keyPressesWithin(other, 50);
        // Copied into the factory, which runs later, at each start.
        const QString display = x.display();
        lock = std::make_unique<KeyLock>([display] { return platform::makeKeyboardGrab(display); });
    }
    void TearDown() override
    {
        lock.reset();
        // This also runs when SetUp stopped early, so there may be no connection yet.
        if (other) xcb_disconnect(other);
    }

    void type() { ASSERT_TRUE(x.run("xdotool", {"key", "a", "b", "c"})); }

    // Whether some other client could take the keyboard now, i.e. nobody holds it.
    bool keyboardFree()
    {
        xcb_connection_t* c = xcb_connect(x.display().toLatin1().constData(), nullptr);
        // Asks from a new connection, since a client can grab again what it already holds. Should
        // the attempt succeed, closing the connection gives the keyboard back. No reply counts as
        // not free.
        auto* reply = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        const bool free_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        xcb_disconnect(c);
        return free_;
    }
};

} // namespace

TEST_F(KeyLockX11, SwallowsKeysAndUnlocksWithBothCtrlKeys)
{
    type();
    // The count before locking proves that the keys do arrive here, without which the 0 below
    // would say nothing.
    EXPECT_EQ(kestrove::testing::keyPressesWithin(other, 500), 3) << "unlocked, the focused app gets the keys";

    ASSERT_EQ(lock->start(), KeyLock::Start::locked);
    type();
    EXPECT_EQ(kestrove::testing::keyPressesWithin(other, 500), 0) << "locked, nothing reaches it";

    // One Ctrl key alone, held for longer than the hold time, does nothing.
    ASSERT_TRUE(x.run("xdotool", {"keydown", "Control_L"}));
    QTest::qWait(1200);
    EXPECT_TRUE(lock->isOn());
    ASSERT_TRUE(x.run("xdotool", {"keydown", "Control_R"}));
    // The left key has been down for over a second by now. Still being locked after 0.3 seconds
    // with both shows that the time counts from the second key.
    QTest::qWait(300);
    EXPECT_TRUE(lock->isOn()) << "not yet 0.8 s with both";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lock->isOn(); }, 3000));
    // The keys are still down after the unlock and would turn the letters typed below into Ctrl
    // shortcuts.
    ASSERT_TRUE(x.run("xdotool", {"keyup", "Control_L", "Control_R"}));
    EXPECT_FALSE(lock->panel());

    (void)kestrove::testing::keyPressesWithin(other, 100);
    type();
    EXPECT_EQ(kestrove::testing::keyPressesWithin(other, 500), 3) << "unlocked again";
}

// The unlock must not wait for the main thread: with it stalled, both Ctrl keys still free the
// keyboard at once.
TEST_F(KeyLockX11, UnlocksWhileTheMainThreadIsStalled)
{
    ASSERT_EQ(lock->start(), KeyLock::Start::locked);
    EXPECT_FALSE(keyboardFree());
    QProcess keys;
    keys.setProcessEnvironment(x.environment());
    keys.setProgram("sh");
    keys.setArguments({"-c", "xdotool keydown Control_L keydown Control_R; sleep 1.5; "
                             "xdotool keyup Control_L keyup Control_R"});
    // Detached, so the keys are pressed and let go while this thread sleeps. Both are held for 1.5
    // seconds, well over the 0.8 needed.
    ASSERT_TRUE(keys.startDetached());
    // A plain sleep and not qWait, which would run the event loop and so undo the stall.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(keyboardFree()) << "released by the grab's own thread";
    EXPECT_TRUE(lock->isOn()) << "the main thread learns of it when it runs again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lock->isOn(); }, 2000));
}

TEST_F(KeyLockX11, StopAndTheEndOfTheProcessReleaseTheGrab)
{
    ASSERT_EQ(lock->start(), KeyLock::Start::locked);
    EXPECT_FALSE(keyboardFree());
    lock->stop();
    EXPECT_TRUE(keyboardFree());

    ASSERT_EQ(lock->start(), KeyLock::Start::locked);
    // Destroys the lock without a stop, so the destructor alone has to free the keyboard.
    lock.reset();
    EXPECT_TRUE(keyboardFree()) << "destroyed with the app";
}
