#pragma once

// Inside the platform layer only: the owner of what xcb hands back to be freed.

#include <cstdlib>
#include <memory>

namespace kestrove::platform {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// What xcb hands back for the caller to free (a reply, an error, an event, a list of
// keycodes), freed when it goes.
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace kestrove::platform
