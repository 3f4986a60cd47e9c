#include "platform/x11/PointerState.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrove::platform {

std::optional<PointerButtons> pointerButtons()
{
    if (!qGuiApp) return std::nullopt;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!reply) return std::nullopt;
    PointerButtons buttons;
    buttons.primary = reply->mask & XCB_BUTTON_MASK_1;
    buttons.secondary = reply->mask & XCB_BUTTON_MASK_3;
    std::free(reply);
    return buttons;
}

} // namespace kestrove::platform
