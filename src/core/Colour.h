#pragma once

#include <QColor>
#include <QString>

namespace kestrove {

// An opaque sRGB colour from a hex text such as "#FF6B52". "#", blanks and line feeds are
// trimmed at both ends (nothing else: a tab stays and spoils the text); three characters are
// doubled ("abc" is "aabbcc"); only the first six characters count, so the alpha pair of an
// eight-digit text is ignored; fewer than six digits are read as the number they spell ("FF" is
// pure blue). Anything that is not a hex number gives black. Never fails.
QColor colorFromHex(const QString& text);

// "#RRGGBB" in upper-case hex of the colour's sRGB components, each rounded to the nearest
// whole step (halves up); components outside 0...1 are clamped. "#000000" for an invalid colour.
QString colourHex(const QColor& colour);

// Whether things drawn on this colour should be dark: the relative luminance of the colour of
// `hex` is above 0.179.
bool isLightColour(const QString& hex);

// The colours every view of the app shares, independent of the user's accent.
const QColor& brandColour();    // the coral of the default accent, #FF6B52
const QColor& darkBackground(); // panels and the dark dial
const QColor& darkRaised();     // fields, tiles and the dark dial's raised parts

} // namespace kestrove
