/*
 * Turns a stream of polled input samples into dial gestures, one outcome per sample. step()
 * compares each sample with what earlier ones left in the struct's fields, so samples have to
 * arrive in order and on one clock. From idle the gesture goes to the file dial or the quick dial,
 * and each leads back to idle: the file dial when the button goes up, the quick dial through
 * rest().
 */
#include "app/GestureEngine.h"

namespace kestrove {

namespace {

constexpr ModifierFlags countedModifiers = modifier::shift | modifier::control | modifier::option | modifier::command;

} // namespace

GestureOutcome GestureEngine::step(const InputSample& sample)
{
    const ModifierFlags mods = sample.modifiers & countedModifiers;
    const bool fileKeyDown = (mods & fileKey) == fileKey;

    // A drag is a change of the drag selection while the button is held; the count seen with
    // the button up is the one to compare against.
    bool dragging = false;
    // The first sample sets the resting count too, so an engine started in the middle of a drag
    // sees none until the count changes again.
    if (!sample.mouseDown || !restingDragCount)
        restingDragCount = sample.dragCount;
    else
        dragging = sample.dragCount != *restingDragCount;

    const bool quickHeld = quickKeys != 0 && mods == quickKeys;
    if (quickKeys == 0 || (mods & quickKeys) == 0) quickBlocked = false;

    // The switch sits in a lambda so that each of its returns still passes the update of
    // previousFileKey below, which lets the next step tell a fresh press from a held key.
    const auto outcome = [&] {
        switch (state) {
        case State::idle:
            if (dragging && fileKeyDown && !previousFileKey) {
                quickSince.reset();
                state = State::fileDial;
                return GestureOutcome::openFileDial;
            }
            if (dragging || sample.mouseDown || !quickHeld || quickBlocked) {
                quickSince.reset();
                return GestureOutcome::nothing;
            }
            if (!quickSince) {
                quickSince = sample.time;
                quickKeyCount = sample.keyCount;
                return GestureOutcome::nothing;
            }
            if (sample.keyCount != quickKeyCount) {
                // A key typed with the quick keys held is a shortcut, not a dial.
                quickSince.reset();
                quickBlocked = true;
                return GestureOutcome::nothing;
            }
            if (sample.time - *quickSince >= GestureEngine::quickHold) {
                state = State::quickDial;
                return GestureOutcome::openQuickDial;
            }
            return GestureOutcome::nothing;
        case State::fileDial:
            if (sample.mouseDown) return GestureOutcome::nothing;
            state = State::idle;
            return GestureOutcome::dragEnded;
        case State::quickDial:
            // This comes before the test for a released key: a key typed in the same tick as the
            // release cancels and doesn't choose.
            if (sample.keyCount != quickKeyCount || (mods & ~quickKeys) != 0) {
                rest();
                return GestureOutcome::cancel;
            }
            if ((mods & quickKeys) != quickKeys) {
                rest();
                return GestureOutcome::choose;
            }
            return GestureOutcome::nothing;
        }
        return GestureOutcome::nothing;
    }();

    previousFileKey = fileKeyDown;
    return outcome;
}

void GestureEngine::rest()
{
    state = State::idle;
    quickSince.reset();
    quickBlocked = true;
}

} // namespace kestrove
