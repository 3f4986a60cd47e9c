#pragma once

// Inside the platform layer only.

namespace kestrove::platform {

// Starts libvips once for the run, whichever backend needs it first; false when it can't start.
// Safe from any thread.
bool startVips();

} // namespace kestrove::platform
