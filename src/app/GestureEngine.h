#pragma once

#include "core/Modifiers.h"

#include <cstdint>
#include <optional>

namespace kestrove {

// Modifier masks as the settings and the engine count them (core/Modifiers.h); the X11 layer
// translates at its edge (option = Alt, command = Super).
using ModifierFlags = std::uint64_t;

// One tick's view of the global input state.
struct InputSample {
    double time = 0;             // seconds since boot
    bool mouseDown = false;      // the primary button
    ModifierFlags modifiers = 0; // raw flags; caps lock and the like are ignored by the engine
    std::int64_t dragCount = 0;  // change count of the drag selection
    std::uint32_t keyCount = 0;  // keys the system has seen pressed so far
};

enum class GestureOutcome { openFileDial, openQuickDial, choose, cancel, dragEnded, nothing };

// The dial gesture, polled: the file dial opens when the file key goes down during a drag, the
// quick dial when the quick keys have been held alone for 0.22 s with no key typed.
struct GestureEngine {
    enum class State { idle, fileDial, quickDial };
    // How long the quick keys are held alone before the quick dial opens, in seconds.
    static constexpr double quickHold = 0.22;

    ModifierFlags fileKey = modifier::option;
    ModifierFlags quickKeys = modifier::option | modifier::command; // 0: the quick dial is off
    State state = State::idle;
    std::optional<std::int64_t> restingDragCount; // last seen while the button was up
    bool previousFileKey = false;
    std::optional<double> quickSince; // when the quick keys began to be held alone
    std::uint32_t quickKeyCount = 0;  // the key count at that moment
    bool quickBlocked = false;        // no quick dial until every quick key is released

    GestureOutcome step(const InputSample& sample);

    // Back to rest after a gesture the shell ended itself (a drag with nothing readable, a
    // click in click mode): the quick dial stays shut until its keys are let go.
    void rest();
};

} // namespace kestrove
