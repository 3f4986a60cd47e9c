#include "app/InputTick.h"

#include "app/GestureEngine.h"

#include "platform/x11/X11Input.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrove;

namespace {

// The input as the test sets it.
class FakeSampler final : public platform::InputSampler {
public:
    FakeSampler(platform::InputState& state, std::function<void()>& changed) : state_(state), changed_(changed) {}
    platform::InputState sample() override { return state_; }
    void watch(std::function<void()> changed) override { changed_ = std::move(changed); }

private:
    platform::InputState& state_;
    std::function<void()>& changed_;
};

// An input tick over a fake input and clock that writes down what it asks the shell to do.
struct TickRig {
    platform::InputState input;
    double now = 100;
    bool clicking = false;
    GestureEngine engine;
    std::vector<std::string> calls;
    std::optional<DropContent> opened;
    std::function<void()> changed; // what the sampler calls when the input changes
    InputTick tick;

    TickRig()
        : tick(engine, std::make_unique<FakeSampler>(input, changed),
               InputTick::Shell{
                   [this] { calls.push_back("pasteboard"); },
                   [this] { return clicking; },
                   [this] { calls.push_back("showDragTarget"); },
                   [this](const DropContent& c) {
                       calls.push_back("openFileDial");
                       opened = c;
                   },
                   [this] { calls.push_back("hideDragTarget"); },
                   [this] { calls.push_back("openQuickDial"); },
                   [this] { calls.push_back("choose"); },
                   [this] { calls.push_back("cancel"); },
                   [this] { calls.push_back("dragEnded"); },
               })
    {
        tick.clock = [this] { return now; };
        tick.nudge = [this] { calls.push_back("nudge"); };
    }

    // One tick 0.05 s after the last; what it asked for, the clipboard look left out.
    std::vector<std::string> step()
    {
        now += 0.05;
        calls.clear();
        tick.pollTick();
        std::erase(calls, "pasteboard");
        return calls;
    }

    // The button goes down, then a drag begins (a new owner of the drag selection), then Alt.
    void startDragWithAlt()
    {
        input.primaryButton = true;
        step();
        input.dragCount += 1;
        step();
        input.modifiers = platform::x11mod::option;
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(InputTick, AFileDialOpensOnlyOnceTheDraggedContentIsRead)
{
    TickRig rig;
    rig.startDragWithAlt();
    // The empty dial window goes under the pointer and the pointer is nudged so the source sees it.
    EXPECT_EQ(rig.step(), (Calls{"showDragTarget", "nudge"}));
    EXPECT_TRUE(rig.tick.readingDrag());
    EXPECT_EQ(rig.step(), Calls{});

    rig.tick.dragRead(DropContent{QStringList{"/tmp/a.png", "/tmp/b.png"}});
    EXPECT_EQ(rig.calls.back(), "openFileDial");
    ASSERT_TRUE(rig.opened && rig.opened->files());
    EXPECT_EQ(rig.opened->files()->size(), 2);
    EXPECT_FALSE(rig.tick.readingDrag());

    // Later drag-enters (the pointer leaving and coming back) open nothing again.
    rig.calls.clear();
    rig.tick.dragRead(DropContent{QStringList{"/tmp/c.png"}});
    EXPECT_TRUE(rig.calls.empty());

    rig.input.primaryButton = false;
    EXPECT_EQ(rig.step(), Calls{"dragEnded"});
}

TEST(InputTick, ADragWithNothingReadableOpensNoDialAndBlocksTheQuickDial)
{
    struct Case {
        const char* name;
        bool answerNothing; // the window's drag-enter came, with nothing usable; else no answer at all
    };
    for (const Case c : {Case{"unreadable", true}, Case{"no answer", false}}) {
        SCOPED_TRACE(c.name);
        TickRig rig;
        rig.startDragWithAlt();
        rig.step();
        const double opened = rig.now;
        if (c.answerNothing) {
            rig.tick.dragRead(std::nullopt);
            EXPECT_EQ(rig.calls.back(), "hideDragTarget");
        } else {
            // No drag-enter within the time limit: the pointer is nudged again now and then, and
            // the read given up at the first tick past the limit.
            Calls calls;
            int nudges = 0;
            while ((calls.empty() || calls == Calls{"nudge"}) && rig.now < opened + 5) {
                nudges += calls == Calls{"nudge"};
                calls = rig.step();
            }
            EXPECT_EQ(calls, Calls{"hideDragTarget"});
            EXPECT_GE(nudges, 2);
            EXPECT_GE(rig.now - opened, InputTick::readLimit - 1e-9);
            EXPECT_LT(rig.now - 0.05 - opened, InputTick::readLimit);
        }
        EXPECT_FALSE(rig.tick.readingDrag());
        EXPECT_EQ(rig.engine.state, GestureEngine::State::idle);
        EXPECT_TRUE(rig.engine.quickBlocked);
        // An answer that comes too late is ignored.
        rig.calls.clear();
        rig.tick.dragRead(DropContent{QStringList{"/tmp/late.png"}});
        EXPECT_TRUE(rig.calls.empty());
    }
}

TEST(InputTick, TheWindowsDragEnterIsReadOnlyWhileTheTickWaitsForIt)
{
    TickRig rig;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/clip.mp4")});
    rig.tick.dragEntered(data);
    EXPECT_TRUE(rig.calls.empty());

    rig.startDragWithAlt();
    rig.step();
    rig.tick.dragEntered(data);
    ASSERT_TRUE(rig.opened && rig.opened->files());
    EXPECT_EQ(*rig.opened->files(), QStringList{"/tmp/clip.mp4"});
}

TEST(InputTick, LettingGoBeforeTheContentIsReadOnlyHidesTheEmptyWindow)
{
    TickRig rig;
    rig.startDragWithAlt();
    rig.step();
    rig.input.primaryButton = false;
    EXPECT_EQ(rig.step(), Calls{"hideDragTarget"});
    EXPECT_FALSE(rig.tick.readingDrag());
}

TEST(InputTick, QuickKeysHeldAloneOpenTheQuickDialAndReleasingChooses)
{
    TickRig rig;
    rig.input.modifiers = platform::x11mod::option | platform::x11mod::command;
    Calls all;
    for (int i = 0; i < 6; ++i)
        for (const std::string& call : rig.step()) all.push_back(call);
    EXPECT_EQ(all, Calls{"openQuickDial"});
    rig.input.modifiers = platform::x11mod::option;
    EXPECT_EQ(rig.step(), Calls{"choose"});
}

// A change the sampler tells of is stepped on when it comes, between ticks: the file dial's
// empty window shows on the Alt itself; the quick dial opens when its hold ends, with no tick.
TEST(InputTick, AChangeIsActedOnWhenItComesAndTheHoldEndsOnItsOwn)
{
    TickRig rig;
    rig.tick.start();
    ASSERT_TRUE(rig.changed) << "the tick does not watch the input";
    rig.tick.stop();
    EXPECT_FALSE(rig.changed) << "a stopped tick still watches the input";

    // Not ticking from here on: only the steps the changes and the hold ask for.
    rig.startDragWithAlt();
    rig.calls.clear();
    rig.tick.stepNow();
    EXPECT_EQ(rig.calls, (Calls{"showDragTarget", "nudge"}));
    rig.tick.dragRead(std::nullopt);
    rig.input = {};
    rig.tick.stepNow();

    rig.input.modifiers = platform::x11mod::option | platform::x11mod::command;
    rig.calls.clear();
    rig.tick.stepNow();
    EXPECT_TRUE(rig.calls.empty());
    rig.now += GestureEngine::quickHold + 0.001;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.calls.empty(); }, 2000)) << "the hold's end was not stepped on";
    EXPECT_EQ(rig.calls, Calls{"openQuickDial"});
}

TEST(InputTick, InClickModeOnlyTheClipboardIsLookedAt)
{
    TickRig rig;
    rig.clicking = true;
    rig.input.modifiers = platform::x11mod::option | platform::x11mod::command;
    for (int i = 0; i < 10; ++i) {
        rig.now += 0.05;
        rig.calls.clear();
        rig.tick.pollTick();
        EXPECT_EQ(rig.calls, Calls{"pasteboard"});
    }
    EXPECT_FALSE(rig.engine.quickSince.has_value()) << "the engine was stepped in click mode";
}
