/*
 * Handles the target's side of a direct save by reading and writing one property on the drag
 * source's window. xdsSource finds that window through the owner of the drag selection and reads
 * the proposed name; setXdsDestination then replaces the name with the URI, so the name must be
 * read first.
 */
#include "platform/x11/Xds.h"

#include "platform/x11/X11InputLink.h"
#include "platform/x11/XcbReply.h"

#include <QStringDecoder>

namespace kestrove::platform {

namespace {

std::shared_ptr<X11Link> linkFor(const QByteArray& display)
{
    return display.isEmpty() ? X11Link::shared() : X11Link::open(display);
}

// Longer names than this are no file names; the property is read no further.
constexpr uint32_t nameLimit = 4096;

} // namespace

std::optional<XdsSource> xdsSource(const QByteArray& display)
{
    const std::shared_ptr<X11Link> link = linkFor(display);
    if (!link) return std::nullopt;
    xcb_connection_t* c = link->connection();
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, link->atom("XdndSelection")), nullptr));
    const xcb_window_t window = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    if (window == XCB_WINDOW_NONE) return std::nullopt;

    // The length is in four-byte units: 4096 / 4 asks for 1024 of them, 4096 bytes at most. The 0
    // after the connection keeps the property in place.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, link->atom("XdndDirectSave0"), XCB_GET_PROPERTY_TYPE_ANY, 0, nameLimit / 4),
        nullptr));
    std::optional<XdsSource> source;
    // A window without the property still gives a reply, with type none and format 0.
    if (reply && reply->format == 8 && reply->type != XCB_ATOM_NONE) {
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString name = utf8.decode(bytes);
        // A byte 0xE9 before ".txt" is not valid UTF-8; read again as Latin-1 it is "é".
        if (utf8.hasError()) name = QString::fromLatin1(bytes);
        source = XdsSource{window, name};
    }
    link->dispatchPending();
    return source;
}

bool setXdsDestination(quint32 window, const QByteArray& uri, const QByteArray& display)
{
    const std::shared_ptr<X11Link> link = linkFor(display);
    if (!link) return false;
    xcb_connection_t* c = link->connection();
    const auto cookie = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window, link->atom("XdndDirectSave0"),
                                                    link->atom("text/plain"), 8, uint32_t(uri.size()), uri.constData());
    // When the source's window has gone, the server answers with an error and the result is false.
    const bool done = link->errorOf(cookie) == 0;
    link->dispatchPending();
    return done;
}

} // namespace kestrove::platform
