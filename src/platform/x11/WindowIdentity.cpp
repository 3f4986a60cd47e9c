/*
 * Reads a window's process id and class names from its properties, and moves the keyboard focus to
 * a window, both on the connection Qt already holds. Property replies are awaited on the calling
 * thread; the focus requests are only sent, so a refusal isn't reported to the caller.
 */
#include "platform/x11/WindowIdentity.h"

#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstring>

namespace kestrove::platform {

namespace {

xcb_connection_t* connection()
{
    if (!qGuiApp) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 0 has the server create a missing atom, so XCB_ATOM_NONE comes back only when the
    // request fails.
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

std::optional<WindowIdentity> windowIdentity(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE) return std::nullopt;
    // Both properties are requested before either reply is awaited, sharing one round trip.
    // Lengths count 4-byte units: 1 is one number, 256 is up to 1024 bytes.
    const auto pidCookie = xcb_get_property(c, 0, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);
    const auto classCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, pidCookie, nullptr));
    XcbReply<xcb_get_property_reply_t> names(xcb_get_property_reply(c, classCookie, nullptr));
    if (!pid && !names) return std::nullopt;
    WindowIdentity identity;
    // A missing property answers with format 0, which leaves pid at 0.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        identity.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
    if (names && names->format == 8) {
        // Two texts, each ending in a zero byte.
        const QByteArray raw(static_cast<const char*>(xcb_get_property_value(names.get())),
                             xcb_get_property_value_length(names.get()));
        // "gimp\0Gimp\0" splits into "gimp", "Gimp" and an empty tail; value(1) gives an empty
        // name when there is no second part.
        const QList<QByteArray> parts = raw.split('\0');
        if (!parts.isEmpty()) identity.instance = QString::fromLocal8Bit(parts.value(0));
        identity.className = QString::fromLocal8Bit(parts.value(1));
    }
    return identity;
}

void focusWindow(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Should the window later vanish, focus falls back to whichever window is under the pointer.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // asked for by a pager: the window manager doesn't second-guess it
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // Without the flush the message could stay in xcb's output buffer.
    xcb_flush(c);
}

} // namespace kestrove::platform
