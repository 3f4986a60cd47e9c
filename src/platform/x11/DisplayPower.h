#pragma once

namespace kestrove::platform {

// Turns every display off now, as the X server's power management does after a long idle
// time; the next key press or pointer movement turns them on again. Power management is
// switched on for this if it was off. False when there is no X server with DPMS.
bool turnDisplaysOff();

} // namespace kestrove::platform
