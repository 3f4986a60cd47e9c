#pragma once

#include <QString>

namespace kestrove {

// How long ago something happened, in words of the interface's language: "now", "5 minutes
// ago", "yesterday", "last week", "3 weeks ago". Times in the future read as now.
QString relativeDateText(double secondsAgo);

} // namespace kestrove
