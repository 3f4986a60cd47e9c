/*
 * Asks the X server, in one blocking round trip on Qt's connection, which pointer buttons are held
 * down.
 */
#include "platform/x11/PointerState.h"

#include "platform/x11/XConnection.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrove::platform {

std::optional<PointerButtons> pointerButtons()
{
    xcb_connection_t* c = qtConnection();
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return std::nullopt;
    PointerButtons buttons;
    // X numbers the buttons left 1, middle 2, right 3, so the right one is mask 3.
    buttons.primary = reply->mask & XCB_BUTTON_MASK_1;
    buttons.secondary = reply->mask & XCB_BUTTON_MASK_3;
    std::free(reply);
    return buttons;
}

} // namespace kestrove::platform
