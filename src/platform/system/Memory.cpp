#include "platform/system/Memory.h"

#include <malloc.h>

namespace kestrove::platform {

void limitAllocationPools(int pools)
{
    mallopt(M_ARENA_MAX, pools);
}

void returnFreedMemory()
{
    malloc_trim(0);
}

} // namespace kestrove::platform
