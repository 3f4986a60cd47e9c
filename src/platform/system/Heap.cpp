#include "platform/system/Heap.h"

#include <malloc.h>

#include <mutex>

namespace kestrove::platform {

void keepHeapSteady()
{
    // glibc's default trims at 128 KiB, and then raises that limit, with the mmap threshold,
    // after every large block freed, up to 64 MiB per arena: small repeated work pays for
    // fresh pages and large work stays resident. A fixed limit keeps both in bounds.
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_TRIM_THRESHOLD, 1 << 20); });
}

} // namespace kestrove::platform
