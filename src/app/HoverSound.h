#pragma once

#include "core/Prefs.h"

namespace kestrove {

namespace platform {
class Sounds;
}

// Plays the hover sound of the setting (nothing for off), at a fifth of full volume.
void playHoverSound(HoverSound sound, platform::Sounds& sounds);

} // namespace kestrove
