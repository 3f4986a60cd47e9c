#pragma once

namespace kestrove::platform {

// Whether the desktop asks apps to keep motion down: GNOME's "enable-animations" turned off,
// or KDE's animation speed set to instant (AnimationDurationFactor 0 in kdeglobals). Read
// anew at every call, cheaply, so a change shows at the next opening of the dial.
bool desktopReducesMotion();

} // namespace kestrove::platform
