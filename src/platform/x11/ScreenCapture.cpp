#include "platform/x11/ScreenCapture.h"

#include "platform/x11/XConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/composite.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kestrove::platform {

namespace {

// Reads `part` of a drawable into `image` at `into`, in strips: a request for a large part at
// once can exceed what one reply may carry. The pixels come out opaque.
bool readPixels(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& part, QImage& image, QPoint into)
{
    const int width = part.width();
    const int height = part.height();
    const int strip = std::max(1, int((4u << 20) / (uint32_t(width) * 4u)));
    for (int y = 0; y < height; y += strip) {
        const int rows = std::min(strip, height - y);
        XcbReply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(part.x()),
                                              int16_t(part.y() + y), uint16_t(width), uint16_t(rows), ~0u),
                                nullptr));
        if (!reply) return false;
        const uint8_t* data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        if (length < width * rows * 4) return false;
        for (int row = 0; row < rows; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(into.y() + y + row)) + into.x();
            std::memcpy(line, data + size_t(row) * size_t(width) * 4u, size_t(width) * 4u);
            // The fourth byte is padding (or a window's own alpha), which Qt expects to be opaque.
            for (int x = 0; x < width; ++x) line[x] |= 0xff000000u;
        }
    }
    return true;
}

// The 24- and 32-bit formats of every X server in use store 4 bytes per pixel.
bool fourBytesPerPixel(const xcb_setup_t* setup, uint8_t depth)
{
    if ((depth != 24 && depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) return f.data->bits_per_pixel == 32;
    return false;
}

// The child of the root that holds `window`: the window manager's frame, or the window itself.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    for (int depth = 0; depth < 32; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

} // namespace

std::optional<QImage> grabWindowContents(quint32 window, const QString& display)
{
    const XConnection connection = XConnection::open(display.toLocal8Bit());
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (!composite || !composite->present) return std::nullopt;
    XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        c, xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION), nullptr));
    // Naming a window's pixmap came with version 0.2.
    if (!version || (version->major_version == 0 && version->minor_version < 2)) return std::nullopt;
    const xcb_window_t top = topLevelOf(c, window);
    if (top == XCB_WINDOW_NONE) return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    if (!geometry || !fourBytesPerPixel(xcb_get_setup(c), geometry->depth)) return std::nullopt;
    // A window that is not redirected has no pixmap of its own: naming one fails.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, top, pixmap)));
    if (error) return std::nullopt;
    const int border = geometry->border_width;
    QImage image(geometry->width + 2 * border, geometry->height + 2 * border, QImage::Format_RGB32);
    const bool read = !image.isNull() && readPixels(c, pixmap, image.rect(), image, QPoint(0, 0));
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    if (!read) return std::nullopt;
    return image;
}

namespace {

// `area` none: the whole screen.
std::optional<QImage> grab(const QString& display, std::optional<QRect> area)
{
    const XConnection connection = XConnection::open(display.toLocal8Bit());
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = connection.screen();
    if (!fourBytesPerPixel(xcb_get_setup(c), screen->root_depth)) return std::nullopt;
    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const QRect wanted = area.value_or(whole);
    const QRect part = wanted.intersected(whole);
    QImage image(wanted.size(), QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::black);
    if (part.isEmpty()) return image;
    if (!readPixels(c, screen->root, part, image, part.topLeft() - wanted.topLeft())) return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> grabScreen(const QString& display)
{
    return grab(display, std::nullopt);
}

std::optional<QImage> grabScreenArea(const QRect& area, const QString& display)
{
    return grab(display, area);
}

struct ScreenAreaRequest::State {
    xcb_connection_t* c = nullptr;
    QRect wanted, part;
    int strip = 1;
    std::vector<xcb_get_image_cookie_t> strips;
};

ScreenAreaRequest::ScreenAreaRequest() = default;
ScreenAreaRequest::ScreenAreaRequest(ScreenAreaRequest&&) noexcept = default;
ScreenAreaRequest& ScreenAreaRequest::operator=(ScreenAreaRequest&& other) noexcept
{
    if (this != &other) {
        take(); // an answer left unread would stay in the connection's queue
        state_ = std::move(other.state_);
    }
    return *this;
}
ScreenAreaRequest::~ScreenAreaRequest()
{
    take();
}

namespace {

// Kept for the process once made (main thread): making a connection costs more than the
// picture. Not Qt's: an answer Qt's connection would carry alongside Qt's own requests is left
// out of its way.
xcb_connection_t* keptConnection()
{
    static std::unique_ptr<XConnection> kept;
    if (!kept || !*kept || xcb_connection_has_error(kept->get()))
        kept = std::make_unique<XConnection>(XConnection::open(QByteArray()));
    return *kept ? kept->get() : nullptr;
}

} // namespace

ScreenAreaRequest requestScreenArea(const QRect& area)
{
    ScreenAreaRequest request;
    xcb_connection_t* qt = qtConnection();
    if (!qt || area.isEmpty()) return request;
    xcb_connection_t* c = keptConnection();
    if (!c) return request;
    // The pixels are read on another connection: a round trip on the app's own first puts what
    // it asked of its windows (one moved out of the way, one shown) on the screen before they are.
    xcb_flush(qt);
    const XcbReply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || !fourBytesPerPixel(setup, screen->root_depth)) return request;
    auto state = std::make_unique<ScreenAreaRequest::State>();
    state->c = c;
    state->wanted = area;
    state->part = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    const int width = state->part.width();
    state->strip = width > 0 ? std::max(1, int((4u << 20) / (uint32_t(width) * 4u))) : 1;
    for (int y = 0; y < state->part.height(); y += state->strip) {
        const int rows = std::min(state->strip, state->part.height() - y);
        state->strips.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(state->part.x()),
                                              int16_t(state->part.y() + y), uint16_t(width), uint16_t(rows), ~0u));
    }
    xcb_flush(c);
    request.state_ = std::move(state);
    return request;
}

std::optional<QImage> ScreenAreaRequest::take()
{
    if (!state_) return std::nullopt;
    const std::unique_ptr<State> state = std::move(state_);
    QImage image(state->wanted.size(), QImage::Format_RGB32);
    bool ok = !image.isNull();
    if (ok) image.fill(Qt::black);
    const QPoint into = state->part.topLeft() - state->wanted.topLeft();
    const int width = state->part.width();
    for (std::size_t i = 0; i < state->strips.size(); ++i) {
        // Every answer is read, also after a failure, so that none is left in the queue.
        XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(state->c, state->strips[i], nullptr));
        if (!ok || !reply) continue;
        const int y = int(i) * state->strip;
        const int rows = std::min(state->strip, state->part.height() - y);
        if (xcb_get_image_data_length(reply.get()) < width * rows * 4) {
            ok = false;
            continue;
        }
        const uint8_t* data = xcb_get_image_data(reply.get());
        for (int row = 0; row < rows; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(into.y() + y + row)) + into.x();
            std::memcpy(line, data + size_t(row) * size_t(width) * 4u, size_t(width) * 4u);
            for (int x = 0; x < width; ++x) line[x] |= 0xff000000u;
        }
    }
    if (!ok) return std::nullopt;
    return image;
}

} // namespace kestrove::platform
