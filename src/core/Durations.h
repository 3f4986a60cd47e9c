#pragma once

#include <QString>

namespace kestrove {

// A duration as minutes and seconds to the tenth: 125.34 s is "2:05.3". The seconds are
// rounded to tenths before they are split, so 59.96 s is "1:00.0" and never "0:60.0".
// A negative duration gets a leading minus; a duration that is not finite is "0:00.0".
QString clockTextTenths(double seconds);

} // namespace kestrove
