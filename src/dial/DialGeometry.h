#pragma once

#include "core/Dial.h"

#include <QList>

#include <optional>

namespace kestrove {

// The shape of every dial, in points of the unscaled dial; the drawing is scaled by the size
// setting and pointer offsets are divided by it, so these never change.
namespace dialGeometry {
inline constexpr double panelSide = 460;   // side of the square panel and of the dial view
inline constexpr double innerRadius = 48;  // nothing is selected closer to the centre (the hub)
inline constexpr double ringRadius = 122;  // outer radius of the ring of slices
inline constexpr double orbitRadius = 170; // the circle the option chips sit on
inline constexpr double chipSize = 50;     // diameter of an option chip
inline constexpr double outerRadius = 214; // nothing is selected farther out

// Chip centres lie 56 points apart along the orbit.
inline constexpr double chipSpacing = (chipSize + 6) / orbitRadius;
// How far in angle from a chip's centre the pointer still aims at it.
inline constexpr double chipTolerance = (chipSize / 2 + 8) / orbitRadius;
// An option is chosen from this radius outwards; between the ring and here the slice holds.
inline constexpr double optionFrom = orbitRadius - chipSize / 2 - 4;
// Beyond this radius the selected slice sticks a little past its border (hysteresis).
inline constexpr double stickyFrom = ringRadius - 26;
inline constexpr double stickyMargin = 0.07;
// The transparent margin between the panel's edge and the outside of the chips; the panel may
// hang over a screen's edge by this much without cutting a chip off.
inline constexpr double panelOverhang = panelSide / 2 - orbitRadius - chipSize / 2 - 4;
} // namespace dialGeometry

// The angle of an offset from the dial's centre (x to the right, y downwards): 0 points up and
// angles grow clockwise, in [0, 2π).
double offsetAngle(double x, double y);

// The smaller angle between two directions, in [0, π].
double angularDistance(double a, double b);

// The angle of chip j of the k options of slice s on a dial of n slices: the chips fan out
// symmetrically about the slice's own direction, 56 points apart on the orbit.
double optionAngle(int j, int k, int s, int n);

// What the pointer at the unscaled offset (x, y) is over, given the option count of each slice
// and the current selection (for the hysteresis near the ring's edge and towards the chips).
std::optional<DialSelection> selectionAt(const QList<int>& optionCounts, const std::optional<DialSelection>& previous,
                                         double x, double y);

} // namespace kestrove
