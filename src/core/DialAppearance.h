#pragma once

#include "core/Prefs.h"

#include <QColor>

namespace kestrove {

// The colours and opacity a dial is drawn with.
struct DialPalette {
    QColor background;     // first surface
    QColor raised;         // second surface; lighter than background in the dark palette
    QColor text;           // texts and symbols on the surfaces
    QColor line;           // faint foreground, 12 % opacity
    QColor accent;         // the user's accent colour
    QColor onAccent;       // texts and symbols on the accent
    double opacity = 0.97; // of the background, from the material
    bool frosted = false;
    bool light = false; // the light palette is in use

    friend bool operator==(const DialPalette&, const DialPalette&) = default;
};

// The palette for the settings' mode, accent and material. `systemDark` is the desktop's
// current choice (the platform layer's systemIsDark), which decides for mode auto.
DialPalette dialPalette(const Prefs& prefs, bool systemDark);

} // namespace kestrove
