/*
 * Derives the palette from settings and desktop state: the mode picks the surfaces, then accent
 * and material apply alike to light and dark.
 */
#include "core/DialAppearance.h"

#include "core/Colour.h"

namespace kestrove {

DialPalette dialPalette(const Prefs& prefs, bool systemDark)
{
    DialPalette p;
    p.light = prefs.mode == DialMode::light || (prefs.mode == DialMode::automatic && !systemDark);
    if (p.light) {
        p.background = QColor::fromRgbF(0.98f, 0.98f, 0.985f);
        p.raised = QColor(Qt::white);
        p.text = QColor::fromRgbF(0.12f, 0.12f, 0.14f);
        p.line = QColor::fromRgbF(0, 0, 0, 0.12f);
    } else {
        p.background = darkBackground();
        p.raised = darkRaised();
        p.text = QColor(Qt::white);
        p.line = QColor::fromRgbF(1, 1, 1, 0.12f);
    }
    p.accent = colorFromHex(prefs.accent);
    // The default accent #FF6B52 has a luminance of about 0.32, above 0.179, so it gets the dark
    // text.
    p.onAccent = isLightColour(prefs.accent) ? QColor::fromRgbF(0, 0, 0, 0.85f) : QColor(Qt::white);
    // A value outside these cases would keep the struct's 0.97.
    switch (prefs.material) {
    case DialMaterial::solid: p.opacity = 0.97; break;
    case DialMaterial::frosted: p.opacity = 0.62; break;
    case DialMaterial::clear: p.opacity = 0.45; break;
    }
    p.frosted = prefs.material == DialMaterial::frosted;
    return p;
}

} // namespace kestrove
