#include "platform/x11/DisplayPower.h"

#include "platform/x11/XConnection.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrove::platform {

bool turnDisplaysOff()
{
    xcb_connection_t* c = qtConnection();
    if (!c) return false;

    xcb_dpms_capable_reply_t* capable = xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr);
    const bool hasDpms = capable && capable->capable;
    std::free(capable);
    if (!hasDpms) return false;

    // Forcing a level is refused while power management is off.
    xcb_dpms_info_reply_t* info = xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr);
    const bool enabled = info && info->state;
    std::free(info);
    if (!enabled) {
        xcb_generic_error_t* error = xcb_request_check(c, xcb_dpms_enable_checked(c));
        const bool failed = error != nullptr;
        std::free(error);
        if (failed) return false;
    }
    xcb_generic_error_t* error = xcb_request_check(c, xcb_dpms_force_level_checked(c, XCB_DPMS_DPMS_MODE_OFF));
    const bool failed = error != nullptr;
    std::free(error);
    return !failed;
}

} // namespace kestrove::platform
