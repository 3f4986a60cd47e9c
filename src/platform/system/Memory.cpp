/*
 * Adjusts glibc's allocator for the whole process and reads the machine's memory size.
 */
#include "platform/system/Memory.h"

#include <malloc.h>
#include <unistd.h>

namespace kestrove::platform {

void limitAllocationPools(int pools)
{
    mallopt(M_ARENA_MAX, pools);
}

void returnFreedMemory()
{
    malloc_trim(0);
}

qint64 physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it can't tell.
    return pages > 0 && size > 0 ? qint64(pages) * qint64(size) : 0;
}

} // namespace kestrove::platform
