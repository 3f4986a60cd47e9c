/*
 * Formats durations through one whole number of tenths, so rounding carries into the minutes.
 */
#include "core/Durations.h"

#include "core/Format.h"

#include <cmath>
#include <cstdlib>

namespace kestrove {

QString clockTextTenths(double seconds)
{
    if (!std::isfinite(seconds)) return QStringLiteral("0:00.0");
    const long long tenths = std::llround(seconds * 10.0);
    const long long whole = std::llabs(tenths);
    const QString text = format("%d:%04.1f", whole / 600, static_cast<double>(whole % 600) / 10.0);
    // The sign comes from the rounded value, so -0.04 s is "0:00.0" without a minus.
    return tenths < 0 ? u'-' + text : text;
}

} // namespace kestrove
