/*
 * Feeds scripted input, tick by tick, to a gesture engine and checks the outcome of each tick. A
 * script is plain data: the keys to set and a list of ticks, written out by hand or built from
 * runs of equal ticks that are joined in order. The engine gets its time from the ticks, so the
 * tests never wait. It keeps its state from one tick to the next, so the order of ticks matters,
 * and one wrong outcome can bring further ones after it.
 */
#include "app/GestureEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrove;

namespace {

using O = GestureOutcome;
constexpr ModifierFlags S = modifier::shift, K = modifier::control, A = modifier::option, C = modifier::command;
// Bits the scripts mix into the modifiers to show that they neither hide a pressed file key nor
// count as an extra modifier beside the quick keys.
constexpr ModifierFlags capsLock = 0x10000, function = 0x800000;

// One tick of a scripted gesture and the outcome the engine must give for it.
struct Tick {
    // In seconds, growing through a script; holds are measured as differences between these
    // values.
    double time;
    bool mouseDown;
    ModifierFlags modifiers;
    // A running count of which only the change matters: a drag is on when the button is down and
    // the count differs from the one last seen with the button up, as in 5 with the button up,
    // then 6 with it down.
    std::int64_t dragCount;
    // Also a running count: a typed key shows as a change between ticks. A steady 4 blocks
    // nothing, while a step from 0 to 1 does.
    std::uint32_t keyCount;
    O expected;
};

struct Script {
    std::string name;
    // Only the play() that makes its own engine copies the two key sets into it; the one that is
    // handed an engine leaves that engine's keys alone.
    ModifierFlags fileKey;
    // Zero turns the quick dial off.
    ModifierFlags quickKeys;
    std::vector<Tick> ticks;
};

// Gives outcomes as words, so that a failed check prints "choose" and not a number.
const char* name(O outcome)
{
    switch (outcome) {
    case O::openFileDial: return "openFileDial";
    case O::openQuickDial: return "openQuickDial";
    case O::choose: return "choose";
    case O::cancel: return "cancel";
    case O::dragEnded: return "dragEnded";
    case O::nothing: return "nothing";
    }
    return "?";
}

// Steps an engine that may already have a past, so a test can act on it between two scripts. A
// mismatch doesn't stop the run; the first one reported is the one to look at.
void play(GestureEngine& engine, const Script& script)
{
    for (std::size_t i = 0; i < script.ticks.size(); ++i) {
        const Tick& t = script.ticks[i];
        const O got = engine.step({t.time, t.mouseDown, t.modifiers, t.dragCount, t.keyCount});
        // One side is made a std::string so that the texts are compared, not the two pointers.
        EXPECT_EQ(name(got), std::string(name(t.expected)))
            << script.name << ", tick " << i << " at " << t.time << " s";
    }
}

// Each script gets a new engine, so nothing held or blocked in one carries over into the next.
void play(const Script& script)
{
    GestureEngine engine;
    engine.fileKey = script.fileKey;
    engine.quickKeys = script.quickKeys;
    play(engine, script);
}

// `count` ticks 0.05 s apart from `from`, all with the same input and the same outcome.
std::vector<Tick> hold(double from, int count, bool mouse, ModifierFlags mods, std::int64_t drag, std::uint32_t keys,
                       O expected)
{
    std::vector<Tick> ticks;
    // Each time is worked out from `from`, so rounding errors don't add up. Five ticks from 0.00
    // end at 0.20, and the part that follows starts at 0.25.
    for (int i = 0; i < count; ++i) ticks.push_back({from + 0.05 * i, mouse, mods, drag, keys, expected});
    return ticks;
}

// Puts the parts one after another with their times unchanged, so each part must start later than
// the one before it ends.
Script join(std::string name, ModifierFlags fileKey, ModifierFlags quickKeys,
            std::initializer_list<std::vector<Tick>> parts)
{
    Script script{std::move(name), fileKey, quickKeys, {}};
    for (const auto& part : parts) script.ticks.insert(script.ticks.end(), part.begin(), part.end());
    return script;
}

} // namespace

// Opening takes a press of the file key while a drag is already on; a key held since before the
// drag has to go up and down again. In the script that starts with the button down, 7 has no
// button-up count to be compared with, 9 becomes that count at 0.10, and 10 at 0.25 is the drag.
TEST(GestureEngine, FileDialOpensWhenTheFileKeyGoesDownDuringADrag)
{
    const std::vector<Script> scripts = {
        {"key pressed during the drag, released with the button",
         A,
         A | C,
         {{0.00, false, 0, 5, 0, O::nothing},
          {0.05, true, 0, 5, 0, O::nothing}, // button down, nothing dragged yet
          {0.10, true, 0, 6, 0, O::nothing}, // the drag has begun
          {0.15, true, A, 6, 0, O::openFileDial},
          {0.20, true, A | S, 6, 3, O::nothing}, // keys are ignored while the file dial is open
          {0.25, true, 0, 6, 3, O::nothing},
          {0.30, false, 0, 6, 3, O::dragEnded},
          {0.35, false, 0, 6, 3, O::nothing}}},
        {"key held before the drag began opens only after it is pressed again",
         A,
         A | C,
         {{0.00, false, A, 5, 0, O::nothing},
          {0.05, true, A, 5, 0, O::nothing},
          {0.10, true, A, 6, 0, O::nothing},
          {0.15, true, A, 6, 0, O::nothing},
          {0.20, true, 0, 6, 0, O::nothing},
          {0.25, true, A, 6, 0, O::openFileDial}}},
        {"option and command during a drag count as the file key option",
         A,
         A | C,
         {{0.00, false, 0, 1, 0, O::nothing},
          {0.05, true, 0, 2, 0, O::nothing},
          {0.10, true, 0, 2, 0, O::nothing},
          {0.15, true, A | C, 2, 0, O::openFileDial}}},
        {"a held button without a drag opens nothing",
         A,
         A | C,
         {{0.00, false, 0, 1, 0, O::nothing},
          {0.05, true, 0, 1, 0, O::nothing},
          {0.10, true, A, 1, 0, O::nothing},
          {0.15, true, A, 1, 0, O::nothing}}},
        {"the drag count is compared with the one seen while the button was up",
         K,
         0,
         {{0.00, true, 0, 7, 0, O::nothing}, // the engine starts with the button already down
          {0.05, true, K, 7, 0, O::nothing},
          {0.10, false, 0, 9, 0, O::nothing}, // changes while the button is up are no drag
          {0.15, true, 0, 9, 0, O::nothing},
          {0.20, true, K, 9, 0, O::nothing},
          {0.25, true, 0, 10, 0, O::nothing},
          {0.30, true, K, 10, 0, O::openFileDial}}},
        {"with the file key shift, caps lock and function do not get in the way",
         S,
         A | C,
         {{0.00, false, capsLock, 3, 0, O::nothing},
          {0.05, true, capsLock, 4, 0, O::nothing},
          {0.10, true, capsLock | function | S, 4, 0, O::openFileDial}}},
    };
    for (const Script& script : scripts) play(script);
}

TEST(GestureEngine, QuickDialOpensAfterTheKeysAreHeldAloneLongEnough)
{
    const std::vector<Script> scripts = {
        join("held from the first tick: opens on the fifth tick after it", A, A | C,
             {hold(0.00, 5, false, A | C, 0, 0, O::nothing), hold(0.25, 1, false, A | C, 0, 0, O::openQuickDial),
              hold(0.30, 2, false, A | C, 0, 0, O::nothing)}),
        {"exactly 0.22 s is enough, a hair less is not",
         A,
         A | C,
         {{0.00, false, A | C, 0, 4, O::nothing},
          {0.2199, false, A | C, 0, 4, O::nothing},
          {0.22, false, A | C, 0, 4, O::openQuickDial}}},
        join("an extra modifier restarts the hold once it is released", A, A | C,
             {hold(0.00, 10, false, A | C | S, 0, 0, O::nothing), hold(0.50, 5, false, A | C, 0, 0, O::nothing),
              hold(0.75, 1, false, A | C, 0, 0, O::openQuickDial)}),
        join("one quick key alone never arms", A, A | C, {hold(0.00, 20, false, A, 0, 0, O::nothing)}),
        join("caps lock and function are ignored", A, K | A,
             {hold(0.00, 5, false, K | A | capsLock, 0, 0, O::nothing),
              hold(0.25, 1, false, K | A | function, 0, 0, O::openQuickDial)}),
        join("with the quick keys off nothing ever opens", A, 0,
             {hold(0.00, 20, false, 0, 0, 0, O::nothing), hold(1.00, 20, false, A | C, 0, 0, O::nothing)}),
        join("a held button keeps the quick dial from arming; the hold counts from its release", A, A | C,
             {hold(0.00, 20, true, A | C, 0, 0, O::nothing), hold(1.00, 5, false, A | C, 0, 0, O::nothing),
              hold(1.25, 1, false, A | C, 0, 0, O::openQuickDial)}),
        join("during a drag the quick keys do nothing; the hold starts when it ends", S, A | C,
             {{{0.00, false, 0, 1, 0, O::nothing}, {0.05, true, 0, 1, 0, O::nothing}},
              hold(0.10, 10, true, A | C, 2, 0, O::nothing),
              hold(0.60, 5, false, A | C, 2, 0, O::nothing),
              hold(0.85, 1, false, A | C, 2, 0, O::openQuickDial)}),
    };
    for (const Script& script : scripts) play(script);
}

// The key count steps to 1 at 0.10 and stays there, so the block comes from the change and
// outlasts it. Holding both keys again from 3.25 to 3.70 is longer than 0.22 s and still opens
// nothing, as option never went up. Shift alone at 3.75 has no quick key in it and ends the block;
// the hold from 3.80 opens at 4.05.
TEST(GestureEngine, TypingWithTheQuickKeysBlocksUntilEveryQuickKeyIsUp)
{
    const std::vector<Script> scripts = {
        join("a key typed while held blocks, even for seconds", A, A | C,
             {hold(0.00, 2, false, A | C, 0, 0, O::nothing), hold(0.10, 60, false, A | C, 0, 1, O::nothing),
              // Letting go of one key is not enough.
              hold(3.10, 3, false, A, 0, 1, O::nothing), hold(3.25, 10, false, A | C, 0, 1, O::nothing),
              // Every quick key up: the next hold opens again.
              hold(3.75, 1, false, S, 0, 1, O::nothing), hold(3.80, 5, false, A | C, 0, 1, O::nothing),
              hold(4.05, 1, false, A | C, 0, 1, O::openQuickDial)}),
    };
    for (const Script& script : scripts) play(script);
}

TEST(GestureEngine, OpenQuickDialChoosesOnReleaseAndCancelsOnAnythingElse)
{
    // Brings the quick dial up at 0.25 and keeps it open to 0.40, so the ticks in `after` start at
    // 0.45. The key count is 0 until then, which makes a 1 a typed key.
    const auto opened = [](std::string name, std::vector<Tick> after) {
        return join(std::move(name), A, A | C,
                    {hold(0.00, 5, false, A | C, 0, 0, O::nothing), hold(0.25, 1, false, A | C, 0, 0, O::openQuickDial),
                     hold(0.30, 3, true, A | C, 8, 0, O::nothing), // the button and drags are ignored
                     after});
    };
    // A missing quick key chooses only if no other modifier is down: option alone chooses, option
    // with shift cancels. In the last script the keys are back from 0.50 to 0.80, longer than a
    // hold needs, but only the release at 0.85 lets the hold from 0.90 open at 1.15.
    const std::vector<Script> scripts = {
        opened("releasing one quick key chooses", {{0.45, false, A, 0, 0, O::choose}}),
        opened("releasing both chooses", {{0.45, false, 0, 0, 0, O::choose}}),
        opened("another modifier cancels", {{0.45, false, A | C | K, 0, 0, O::cancel}}),
        opened("a typed key cancels", {{0.45, false, A | C, 0, 1, O::cancel}}),
        opened("a quick key released with another pressed in the same tick cancels",
               {{0.45, false, A | S, 0, 0, O::cancel}}),
        opened("after choosing, pressing the key again does not reopen until both are up",
               {{0.45, false, A, 0, 0, O::choose},
                {0.50, false, A | C, 0, 0, O::nothing},
                {0.80, false, A | C, 0, 0, O::nothing},
                {0.85, false, 0, 0, 0, O::nothing},
                {0.90, false, A | C, 0, 0, O::nothing},
                {1.15, false, A | C, 0, 0, O::openQuickDial}}),
    };
    for (const Script& script : scripts) play(script);
}

TEST(GestureEngine, RestKeepsTheQuickDialShutUntilItsKeysAreReleased)
{
    // The shell found nothing readable in a drag, or a click ended click mode.
    GestureEngine engine;
    // This engine keeps the keys it was made with, so the outcomes here need those to be option
    // for files and option with command for the quick dial.
    play(engine, {"drag with the file key",
                  A,
                  A | C,
                  {{0.00, false, 0, 1, 0, O::nothing},
                   {0.05, true, 0, 1, 0, O::nothing},
                   {0.10, true, 0, 2, 0, O::nothing},
                   {0.15, true, A, 2, 0, O::openFileDial}}});
    // Called with the file dial open and option still down. The button is up on the next tick,
    // which gives nothing where an open file dial would give dragEnded.
    engine.rest();
    EXPECT_EQ(engine.state, GestureEngine::State::idle);
    // Goes on with the same engine, so the times follow on from 0.15. Twenty ticks of held quick
    // keys open nothing; they are up at 1.20, and the hold from 1.25 opens at 1.50.
    play(engine,
         join("after rest", A, A | C,
              {hold(0.20, 20, false, A | C, 2, 0, O::nothing), hold(1.20, 1, false, 0, 2, 0, O::nothing),
               hold(1.25, 5, false, A | C, 2, 0, O::nothing), hold(1.50, 1, false, A | C, 2, 0, O::openQuickDial)}));
}
