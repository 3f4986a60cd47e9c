/*
 * Maps the hover sound setting to one of three sounds, played at a fixed volume of 0.18, and
 * leaves `sounds` untouched for off.
 */
#include "app/HoverSound.h"

#include "platform/sound/Sounds.h"

namespace kestrove {

void playHoverSound(HoverSound sound, platform::Sounds& sounds)
{
    constexpr double volume = 0.18;
    switch (sound) {
    case HoverSound::off: return;
    case HoverSound::soft: sounds.play(platform::Sound::hoverSoft, volume); return;
    case HoverSound::tick: sounds.play(platform::Sound::hoverTick, volume); return;
    case HoverSound::drop: sounds.play(platform::Sound::hoverDrop, volume); return;
    }
}

} // namespace kestrove
