/*
 * Checks how shortcuts stored by action name become keyboard grabs, and how a grabbed key comes
 * back as an action. Most cases hand the center a fake grabber: registering passes each usable
 * entry on as an id, a keycode and flags and returns the actions that failed, while a press goes
 * the other way, from an id to the `pressed` signal. The last case uses real grabbers on a private
 * X server, where two centers compete for one combination.
 */
#include "app/HotKeyCenter.h"

#include "core/Modifiers.h"
#include "platform/x11/HotKeys.h"

#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

using namespace kestrove;

namespace {

// Records what is grabbed; refuses the combinations in `taken`.
class FakeGrabber final : public platform::KeyGrabber {
public:
    struct Grab {
        int id;
        quint8 keycode;
        quint64 flags;
        bool operator==(const Grab&) const = default;
    };
    bool grab(int id, quint8 keycode, quint64 flags) override
    {
        // Key and flags are matched together, so a key refused with some modifiers can still be
        // grabbed with others. A refused grab isn't recorded: `held` lists successes only.
        if (taken.count({keycode, flags})) return false;
        held.push_back({id, keycode, flags});
        return true;
    }
    void releaseAll() override
    {
        held.clear();
        ++releases;
    }
    std::set<std::pair<quint8, quint64>> taken;
    std::vector<Grab> held;
    int releases = 0;
};

// The same keys in two numberings: shortcuts are stored with the first, and the grabber must
// receive the second, so 0x28 has to arrive as 45 and 0x01 as 39.
constexpr quint16 keyK = 0x28, keyS = 0x01, keyF5 = 0x60;
constexpr quint8 xK = 45, xS = 39;
const quint64 ctrlAlt = modifier::control | modifier::option;

QMap<QString, HotKey> keys(std::initializer_list<std::pair<const char*, HotKey>> entries)
{
    QMap<QString, HotKey> map;
    for (const auto& [name, key] : entries) map.insert(QString::fromLatin1(name), key);
    return map;
}

} // namespace

TEST(HotKeyCenter, RegistersByKeyPositionAndReportsWhatItCouldNotTake)
{
    auto owned = std::make_unique<FakeGrabber>();
    // The center takes ownership, so this reference is good only as long as the center lives.
    FakeGrabber& grabber = *owned;
    grabber.taken.insert({xS, ctrlAlt});
    HotKeyCenter center(std::move(owned));

    // Of five entries two are grabbed. The refused one and the one whose key has no match here are
    // returned as failed; the unknown name is neither grabbed nor returned.
    const QList<HotAction> failed = center.registerKeys(keys({
        {"screenshot", HotKey(keyS, ctrlAlt, "S")}, // taken by another program
        {"quickDial", HotKey(keyK, ctrlAlt, "K")},
        {"focus", HotKey(0x7777, modifier::command, "?")}, // no such key on this keyboard
        {"clipboard", HotKey(keyS, modifier::command | modifier::shift, "S")},
        {"noSuchAction", HotKey(keyK, 0, "K")}, // not a hot action: ignored
    }));
    // In case order, whatever the order of the entries.
    EXPECT_EQ(failed, (QList<HotAction>{HotAction::focus, HotAction::screenshot}));
    // The id is the action's position; the flags go to the grabber as stored.
    EXPECT_EQ(grabber.held,
              (std::vector<FakeGrabber::Grab>{{0, xK, ctrlAlt}, {1, xS, modifier::command | modifier::shift}}));
}

TEST(HotKeyCenter, EveryRegistrationReplacesThePreviousOne)
{
    auto owned = std::make_unique<FakeGrabber>();
    FakeGrabber& grabber = *owned;
    HotKeyCenter center(std::move(owned));
    const auto once = keys({{"focus", HotKey(keyF5, 0, "F5")}}); // a bare key, no modifier
    EXPECT_TRUE(center.registerKeys(once).isEmpty());
    EXPECT_TRUE(center.registerKeys(once).isEmpty());
    // The fake would accept the same combination twice, so a missing release shows as two entries
    // here.
    ASSERT_EQ(grabber.held.size(), 1u) << "the old grab was not given back first";
    EXPECT_EQ(grabber.held[0].flags, 0u);

    EXPECT_TRUE(center.registerKeys({}).isEmpty());
    EXPECT_TRUE(grabber.held.empty());
}

TEST(HotKeyCenter, APressReachesOnPressAsItsActionAndUnknownIdsAreIgnored)
{
    auto owned = std::make_unique<FakeGrabber>();
    FakeGrabber& grabber = *owned;
    HotKeyCenter center(std::move(owned));
    std::vector<HotAction> pressed;
    QObject::connect(&center, &HotKeyCenter::pressed, &center, [&](HotAction a) { pressed.push_back(a); });
    // Nothing is registered, so the id alone picks the action: 3 and 0 are the last and first, and
    // 4 and -1 fall just outside the range.
    grabber.onPressed(3);
    grabber.onPressed(4);
    grabber.onPressed(-1);
    grabber.onPressed(0);
    EXPECT_EQ(pressed, (std::vector<HotAction>{HotAction::screenshot, HotAction::quickDial}));
}

TEST(HotKeyCenter, WithoutAKeyboardServiceEveryShortcutIsReported)
{
    HotKeyCenter center(nullptr);
    EXPECT_EQ(center.registerKeys(keys({{"clipboard", HotKey(keyK, ctrlAlt, "K")}})),
              QList<HotAction>{HotAction::clipboard});
}

// Two programs on one X server: the second cannot have the first one's shortcut, and gets it
// once the first has ended.
TEST(HotKeyCenter, AShortcutHeldByAnotherProgramIsReportedTakenUnderX)
{
    kestrove::testing::XServer server;
    REQUIRE_RUNNING(server);
    const auto shortcuts = keys({{"quickDial", HotKey(keyK, ctrlAlt, "K")}, {"focus", HotKey(keyS, ctrlAlt, "S")}});

    auto first = std::make_unique<HotKeyCenter>(platform::x11KeyGrabber(server.displayName()));
    // Held here for another action than the one the second center wants it for: the clash is over
    // the key combination, not the action.
    EXPECT_TRUE(first->registerKeys(keys({{"clipboard", HotKey(keyK, ctrlAlt, "K")}})).isEmpty());
    HotKeyCenter second(platform::x11KeyGrabber(server.displayName()));
    EXPECT_EQ(second.registerKeys(shortcuts), QList<HotAction>{HotAction::quickDial});

    first.reset();
    // Registering both again also gives back and retakes the `focus` key the second center already
    // held.
    EXPECT_TRUE(second.registerKeys(shortcuts).isEmpty()) << "the first program's grab outlived it";
}
