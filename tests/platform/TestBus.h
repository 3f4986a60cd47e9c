#pragma once

// The private D-Bus daemon lives in support/TestServers.h; this name stays for the tests that
// came with it.

#include "support/TestServers.h"

namespace kestrove::test {

using kestrove::testing::PrivateBus;

} // namespace kestrove::test
