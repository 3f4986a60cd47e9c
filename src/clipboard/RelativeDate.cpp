/*
 * Divides an age in seconds down through minutes, hours, days and weeks, and words it in the first
 * unit that fits.
 */
#include "clipboard/RelativeDate.h"

#include "core/Format.h"
#include "core/Texts.h"

#include <cmath>

namespace kestrove {

QString relativeDateText(double secondsAgo)
{
    const auto whole = qint64(std::floor(std::max(secondsAgo, 0.0)));
    if (whole < 1) return localize("now");
    if (whole < 60) return whole == 1 ? localize("1 second ago") : format(localize("%d seconds ago"), whole);
    const qint64 minutes = whole / 60;
    if (minutes < 60) return minutes == 1 ? localize("1 minute ago") : format(localize("%d minutes ago"), minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24) return hours == 1 ? localize("1 hour ago") : format(localize("%d hours ago"), hours);
    // Each division drops the remainder, so 47 hours is 1 day and reads as yesterday, while 13
    // days is 1 week and reads as last week.
    const qint64 days = hours / 24;
    if (days == 1) return localize("yesterday");
    if (days < 7) return format(localize("%d days ago"), days);
    const qint64 weeks = days / 7;
    if (weeks == 1) return localize("last week");
    return format(localize("%d weeks ago"), weeks);
}

} // namespace kestrove
