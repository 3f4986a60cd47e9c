#pragma once

// The private X server and the xcb helpers live in support/TestServers.h; these names stay for
// the tests that came with them.

#include "support/TestServers.h"

namespace kestrove::test {

using kestrove::testing::internAtom;
using kestrove::testing::keyPressesWithin;
using kestrove::testing::makeWindow;
using kestrove::testing::XServer;

} // namespace kestrove::test
