#include "platform/x11/DisplayPower.h"

#include "platform/x11/X11InputLink.h"
#include "platform/x11/XcbReply.h"

#include <xcb/dpms.h>
#include <xcb/xcb.h>

namespace kestrove::platform {

bool turnDisplaysOff(const QByteArray& display)
{
    const std::shared_ptr<X11Link> link = display.isEmpty() ? X11Link::shared() : X11Link::open(display);
    return link && turnDisplaysOff(*link);
}

bool turnDisplaysOff(X11Link& link)
{
    xcb_connection_t* c = link.connection();

    // A request of an extension the server lacks closes the whole connection (Qt's own, here):
    // ask first whether it is there.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_dpms_id);
    if (!extension || !extension->present) return false;

    const XcbReply<xcb_dpms_capable_reply_t> capable(xcb_dpms_capable_reply(c, xcb_dpms_capable(c), nullptr));
    if (!capable || !capable->capable) return false;

    // Forcing a level is refused while power management is off.
    const XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(c, xcb_dpms_info(c), nullptr));
    if (!info || !info->state) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_dpms_enable_checked(c)));
        if (error) return false;
    }
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_dpms_force_level_checked(c, XCB_DPMS_DPMS_MODE_OFF)));
    return !error;
}

} // namespace kestrove::platform
