#pragma once

#include <QtGlobal>

namespace kestrove::platform {

// The C library keeps memory a program has freed for its next use instead of giving it back,
// and gives every thread that allocates at the same time a pool (an arena) of its own: after
// a large picture or video job the app would stay hundreds of megabytes large.

// Caps the number of allocation pools at `pools` (the main thread's and those the workers
// share). Call first thing in main, before any thread starts.
void limitAllocationPools(int pools);

// Gives the memory that is free in every pool back to the system; for after a job.
void returnFreedMemory();

// The machine's physical memory in bytes; 0 when the system doesn't say.
qint64 physicalMemoryBytes();

} // namespace kestrove::platform
