/*
 * Turns a pointer offset from the dial's centre into a selection, using polar coordinates.
 * selectionAt finds the pointer's radius and angle, settles offsets on the ring by the nearest
 * slice and, farther out, measures against the chip directions from optionAngle. The functions
 * keep no state: the caller passes in the previous selection, which favours the slice already
 * chosen.
 */
#include "dial/DialGeometry.h"

#include <cmath>
#include <numbers>

namespace kestrove {

using namespace dialGeometry;

namespace {
constexpr double twoPi = 2 * std::numbers::pi;
}

double offsetAngle(double x, double y)
{
    // Swapping the arguments and negating y puts 0 at the top: (1, 0) gives π/2, a quarter turn
    // clockwise.
    double angle = std::atan2(x, -y);
    if (angle < 0) angle += twoPi;
    return angle;
}

double angularDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), twoPi);
    return std::min(d, twoPi - d);
}

double optionAngle(int j, int k, int s, int n)
{
    return s * twoPi / std::max(n, 1) + (j - (k - 1) * 0.5) * chipSpacing;
}

std::optional<DialSelection> selectionAt(const QList<int>& optionCounts, const std::optional<DialSelection>& previous,
                                         double x, double y)
{
    const int n = int(optionCounts.size());
    const double r = std::hypot(x, y);
    // An empty dial has to leave here, before the integer modulo by n below.
    if (n == 0 || r < innerRadius || r > outerRadius) return std::nullopt;

    const double theta = offsetAngle(x, y);
    const double step = twoPi / n;
    // The modulo folds the last half step onto slice 0: with four slices, 6.0 / 1.571 ≈ 3.82
    // rounds to 4 and becomes 0.
    const int a = int(std::lround(theta / step)) % n;
    const auto hasOptions = [&](int s) { return s >= 0 && s < n && optionCounts[s] > 0; };

    if (r <= ringRadius) {
        // On the way out to its chips the selected slice holds a little past its border.
        if (r > stickyFrom && previous && hasOptions(previous->slice) &&
            angularDistance(theta, previous->slice * step) <= step * 0.5 + stickyMargin)
            return DialSelection{previous->slice, std::nullopt};
        return DialSelection{a, std::nullopt};
    }

    // The previous slice goes first, so chips that fan out past their own sector keep it.
    QList<int> candidates;
    if (previous) candidates.append(previous->slice);
    candidates.append(a);
    for (const int s : candidates) {
        if (!hasOptions(s)) continue;
        const int k = optionCounts[s];
        int nearest = 0;
        double nearestDistance = angularDistance(theta, optionAngle(0, k, s, n));
        for (int j = 1; j < k; ++j) {
            const double d = angularDistance(theta, optionAngle(j, k, s, n));
            if (d < nearestDistance) {
                nearest = j;
                nearestDistance = d;
            }
        }
        if (nearestDistance <= chipTolerance) {
            if (r >= optionFrom) return DialSelection{s, nearest};
            return DialSelection{s, std::nullopt};
        }
    }
    return DialSelection{a, std::nullopt};
}

} // namespace kestrove
