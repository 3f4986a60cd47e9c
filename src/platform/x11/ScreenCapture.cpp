#include "platform/x11/ScreenCapture.h"

#include "platform/x11/XConnection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestrove::platform {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// `area` none: the whole screen.
std::optional<QImage> grab(const QString& display, std::optional<QRect> area)
{
    const XConnection connection = XConnection::open(display.toLocal8Bit());
    if (!connection)
        return std::nullopt;
    xcb_connection_t* c = connection.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = connection.screen();
    if ((screen->root_depth != 24 && screen->root_depth != 32) || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    // The 24- and 32-bit formats of every X server in use store 4 bytes per pixel.
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            fourBytes = f.data->bits_per_pixel == 32;
    if (!fourBytes)
        return std::nullopt;

    const QRect whole(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    const QRect wanted = area.value_or(whole);
    const QRect part = wanted.intersected(whole);
    QImage image(wanted.size(), QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::black);
    if (part.isEmpty())
        return image;
    const int width = part.width();
    const int height = part.height();
    const QPoint into = part.topLeft() - wanted.topLeft();
    // A request for the whole screen at once can exceed what one reply may carry on a large
    // desktop; strips keep each reply small.
    const int strip = std::max(1, int((4u << 20) / (uint32_t(width) * 4u)));
    for (int y = 0; y < height; y += strip) {
        const int rows = std::min(strip, height - y);
        std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(part.x()), int16_t(part.y() + y),
                          uint16_t(width), uint16_t(rows), ~0u),
            nullptr));
        if (!reply)
            return std::nullopt;
        const uint8_t* data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        if (length < width * rows * 4)
            return std::nullopt;
        for (int row = 0; row < rows; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(into.y() + y + row)) + into.x();
            std::memcpy(line, data + size_t(row) * size_t(width) * 4u, size_t(width) * 4u);
            // The fourth byte is padding, which Qt expects to be opaque.
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
    }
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

} // namespace kestrove::platform
