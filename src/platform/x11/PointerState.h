#pragma once

#include <optional>

namespace kestrove::platform {

// The pointer's buttons as the X server sees them now, whichever window is under the pointer.
struct PointerButtons {
    bool primary = false;   // the left button
    bool secondary = false; // the right button
};

// None without an X server.
std::optional<PointerButtons> pointerButtons();

} // namespace kestrove::platform
