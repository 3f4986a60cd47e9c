/*
 * Reads window properties that the window manager maintains and sends it requests as client
 * messages to the root window. The queries build on cached atoms and on replies of 32-bit values,
 * and a missing connection, property or window turns into an empty or shorter result rather than
 * an error. The requests are one-way: nothing is awaited, so a caller can't tell from the return
 * whether the window manager complied.
 */
#include "platform/x11/Ewmh.h"

#include "platform/x11/XConnection.h"
#include "platform/x11/XcbReply.h"

#include <QHash>

namespace kestrove::platform {

namespace {

xcb_connection_t* connection()
{
    return qtConnection();
}

// Atoms live as long as the server, and the app keeps one connection: each is asked for once.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // A name that gave no atom isn't stored, so the next call asks for it again. The table has no
    // lock: calls must not overlap between threads.
    static QHash<QByteArray, xcb_atom_t> known;
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    const xcb_atom_t result = internAtom(c, name);
    if (result != XCB_ATOM_NONE) known.insert(key, result);
    return result;
}

// A property of 32-bit values (windows, atoms, cardinals); empty when absent.
std::vector<uint32_t> values(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length is counted in 32-bit units, so at most 4096 values come back.
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    // An absent property has format 0. A property of another type than the one asked for comes
    // without data, which also ends as an empty list.
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

std::vector<ClientWindow> clientWindowsFrontFirst()
{
    xcb_connection_t* c = connection();
    if (!c) return {};
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t stacking = atom(c, "_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t typeAtom = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = atom(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t extentsAtom = atom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t normalType = atom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialogType = atom(c, "_NET_WM_WINDOW_TYPE_DIALOG");

    const std::vector<uint32_t> ids = values(c, root, stacking, XCB_ATOM_WINDOW);
    // Focus mode asks ten times a second: every request goes out first and the replies are
    // collected after, so the whole list costs one round trip, not six per window.
    struct Cookies {
        xcb_get_property_cookie_t pid, type, state, extents;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const xcb_window_t id = *it;
        // A window's own geometry is relative to its parent, which is often a frame window of the
        // window manager. Its corner 0,0 is therefore translated to the root to get the place on
        // the screen.
        cookies.push_back({xcb_get_property(c, 0, id, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                           xcb_get_property(c, 0, id, typeAtom, XCB_ATOM_ATOM, 0, 16),
                           xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 32),
                           xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), xcb_get_geometry(c, id),
                           xcb_translate_coordinates(c, id, root, 0, 0)});
    }
    // Waits for one of the replies requested above. A window destroyed in the meantime gives no
    // reply, and so an empty list. The value length is in bytes: 12 bytes make 3 values.
    const auto read = [c](xcb_get_property_cookie_t cookie) {
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
        std::vector<uint32_t> result;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
            result.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        return result;
    };

    std::vector<ClientWindow> windows;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        ClientWindow w;
        // The cookies were filled from the back of the list: with three windows, cookie 0 belongs
        // to ids[2] and cookie 2 to ids[0].
        w.id = ids[ids.size() - 1 - i];
        const auto pid = read(cookies[i].pid);
        w.pid = pid.empty() ? 0 : qint64(pid.front());
        // Without a type a managed window counts as normal; its first (preferred) type decides.
        const auto types = read(cookies[i].type);
        w.normal = types.empty() || types.front() == normalType || types.front() == dialogType;
        for (const uint32_t state : read(cookies[i].state)) w.hidden = w.hidden || state == hiddenAtom;
        const auto extents = read(cookies[i].extents); // left, right, top, bottom
        // Both replies are fetched before either is tested, because xcb would keep a reply that
        // nobody collects.
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies[i].geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, cookies[i].origin, nullptr));
        if (!geometry || !origin) continue; // gone meanwhile
        QRect frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        // Grows the client area by the frame's borders. A client of 800 by 600 at 100,130 with
        // extents 1, 1, 24, 1 becomes a frame of 802 by 625 at 99,106. Without the property the
        // client area itself stands as the frame.
        if (extents.size() == 4) frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        w.frame = frame;
        windows.push_back(w);
    }
    return windows;
}

std::optional<quint32> activeWindow()
{
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    const auto active = values(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // The property can exist and hold None while no window is active.
    if (active.empty() || active.front() == XCB_WINDOW_NONE) return std::nullopt;
    return active.front();
}

namespace {

// The message is delivered to the root window, with the two substructure masks by which a window
// manager listens there; the window to be moved is named inside the event. `detail` is the
// stacking mode, relative to `sibling` when there is one.
void sendRestack(quint32 window, quint32 sibling, uint32_t detail)
{
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t root = rootOf(c);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_RESTACK_WINDOW");
    event.data.data32[0] = 2; // from a pager-like tool, which window managers obey
    event.data.data32[1] = sibling;
    event.data.data32[2] = detail;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // No reply is awaited, so without the flush the message could stay in xcb's output buffer.
    xcb_flush(c);
}

} // namespace

void restackBelow(quint32 window, quint32 sibling)
{
    sendRestack(window, sibling, XCB_STACK_MODE_BELOW);
}

void raiseWindow(quint32 window)
{
    // With no sibling, the mode applies to the whole stack instead of one neighbour.
    sendRestack(window, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
}

void activateWindow(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c) return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager-like tool
    // No time stamp of a user action is at hand here, so the request carries the placeholder for
    // the current time, and None for the requester's own active window.
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace kestrove::platform
