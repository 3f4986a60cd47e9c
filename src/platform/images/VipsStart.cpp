#include "platform/images/VipsStart.h"

#include <libheif/heif.h>
#include <vips/vips.h>

#include <mutex>

namespace kestrove::platform {

bool startVips()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (VIPS_INIT("kestrove") != 0) return;
        // The operation cache would hand back an earlier decode of a file that has since
        // changed on disk, and keeps memory for ever in a long-running app.
        vips_cache_set_max(0);
        // libheif's encoders, for HEIF pictures written without the image library.
        heif_init(nullptr);
        started = true;
    });
    return started;
}

} // namespace kestrove::platform
