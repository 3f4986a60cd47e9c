#include "platform/x11/Xdnd.h"

#include "platform/x11/X11InputLink.h"
#include "platform/x11/XcbReply.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestrove::platform {

bool nudgePointer(const QByteArray& display)
{
    const std::shared_ptr<X11Link> link = display.isEmpty() ? X11Link::shared() : X11Link::open(display);
    if (!link) return false;
    xcb_connection_t* c = link->connection();
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, link->root()), nullptr));
    if (!pointer) return false;
    // Away from the left edge and back, so that the pointer ends where it was.
    const int16_t step = pointer->root_x > 0 ? -1 : 1;
    // The server folds queued motions of one device into one, and two that cancel out into none:
    // a round trip after each move lets the first one be delivered before the second is made.
    const auto roundTrip = [c] {
        const XcbReply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    xcb_warp_pointer(c, XCB_WINDOW_NONE, XCB_WINDOW_NONE, 0, 0, 0, 0, step, 0);
    roundTrip();
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display;
    const auto back = [name, step] {
        // On a connection of its own: nothing of the app's own waits behind it.
        const std::shared_ptr<X11Link> own = X11Link::open(name, X11Link::Reading::byOwner);
        if (!own) return;
        xcb_connection_t* oc = own->connection();
        xcb_warp_pointer(oc, XCB_WINDOW_NONE, XCB_WINDOW_NONE, 0, 0, 0, 0, int16_t(-step), 0);
        const XcbReply<xcb_get_input_focus_reply_t> done(
            xcb_get_input_focus_reply(oc, xcb_get_input_focus(oc), nullptr));
    };
    // A source that reads both moves at once folds them too and, finding the pointer where it
    // saw it last, looks no further: the way back comes a moment later, once it has seen the
    // first move on its own.
    if (QCoreApplication::instance())
        QTimer::singleShot(nudgeBackMs, QCoreApplication::instance(), back);
    else
        back();
    link->dispatchPending();
    return true;
}

} // namespace kestrove::platform
