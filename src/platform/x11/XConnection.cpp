/*
 * Finds Qt's X connection or opens a separate one, and answers two basic questions on either: the
 * root window and the atom of a name. An XConnection closes what it opened, unless a move or
 * release() has passed the connection on.
 */
#include "platform/x11/XConnection.h"

#include "platform/x11/XcbReply.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstring>

namespace kestrove::platform {

xcb_connection_t* qtConnection()
{
    if (!qGuiApp) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

XConnection XConnection::open(const QByteArray& display)
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // xcb_connect answers with an object even on failure, which must be disconnected to be freed.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return XConnection(nullptr, nullptr);
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    // For ":3.1" the number is 1, so one step leads to the second screen.
    for (int i = 0; i < screenNumber && roots.rem; ++i) xcb_screen_next(&roots);
    return XConnection(c, roots.data);
}

XConnection::XConnection(XConnection&& other) noexcept : c_(other.c_), screen_(other.screen_)
{
    other.c_ = nullptr;
    other.screen_ = nullptr;
}

XConnection::~XConnection()
{
    if (c_) xcb_disconnect(c_);
}

xcb_connection_t* XConnection::release()
{
    xcb_connection_t* c = c_;
    c_ = nullptr;
    return c;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    // The 0 lets the server make a missing atom. Waiting for the reply costs a round trip on each
    // call.
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace kestrove::platform
