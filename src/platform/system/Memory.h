#pragma once

#include <QtGlobal>

namespace kestrove::platform {

// The machine's physical memory in bytes; 0 when the system doesn't say.
qint64 physicalMemoryBytes();

} // namespace kestrove::platform
