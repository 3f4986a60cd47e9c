#pragma once

#include <QString>

namespace kestrove::platform {

// The version of the C library the program runs on ("2.36"): a release names the lowest one
// it needs.
QString libcVersion();

} // namespace kestrove::platform
