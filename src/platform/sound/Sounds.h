#pragma once

#include <QString>

namespace kestrove::platform {

// The app's few sounds: three for moving over the dial's slices, one for a finished job.
enum class Sound { hoverSoft, hoverTick, hoverDrop, done };

// Plays short event sounds. Main thread only; play returns at once, and each call plays its
// own copy, so quick calls overlap instead of cutting each other off.
class Sounds {
public:
    virtual ~Sounds() = default;
    // `volume` from 0 to 1. A sound that can't be found or played is skipped without a word.
    virtual void play(Sound sound, double volume) = 0;
};

// The name of a sound in the freedesktop sound theme.
QString themeName(Sound sound);

// The desktop's event sounds through libcanberra and the freedesktop sound theme; made on
// first use and kept for the run.
Sounds& systemSounds();

} // namespace kestrove::platform
