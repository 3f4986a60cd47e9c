#pragma once

namespace kestrove::platform {

// Sets how much freed memory the C library's allocator keeps before handing it back to the
// kernel: 1 MiB, for the whole process, once. Work that makes and drops the same few hundred
// kilobytes over and over (a compressor per zip entry) then reuses them instead of zeroing
// fresh pages each time, and big picture buffers go back to the system as soon as they are
// freed rather than staying with the thread that used them. Safe to call from any thread.
void keepHeapSteady();

} // namespace kestrove::platform
