/*
 * Turns a shape into a soft shadow image: the path is painted into an 8-bit coverage mask, blurred
 * as floats between two buffers, then tinted into premultiplied pixels. Geometry stays in the
 * shape's points while the blur works in device pixels, so the device pixel ratio enters at each
 * crossing. The returned origin includes the blur margin and belongs with the image.
 */
#include "platform/images/Shadows.h"

#include <QPainter>
#include <QtMath>

#include <array>
#include <cmath>
#include <vector>

namespace kestrove::platform {

namespace {

// Three box blurs in a row come close to a Gaussian; these are their widths for a spread sigma.
std::array<int, 3> boxWidths(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Odd widths keep each box centred on its pixel, so the blur doesn't shift the shape.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // The first m boxes take the lower width. For sigma 2, ideal is 4.12, lower becomes 3 and m
    // rounds 1.5 to 2, giving widths 3, 3 and 5.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i) widths[size_t(i)] = i < m ? lower : upper;
    return widths;
}

// One box blur of half-width r over one channel, along rows (stride 1) or columns.
void boxBlur(std::vector<float>& from, std::vector<float>& to, int w, int h, int r, bool horizontal)
{
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> float& {
            return horizontal ? from[size_t(line * w + i)] : from[size_t(i * w + line)];
        };
        const auto out = [&](int i) -> float& {
            return horizontal ? to[size_t(line * w + i)] : to[size_t(i * w + line)];
        };
        float sum = 0;
        // Pixels beyond the edge count as zero, so the blur fades out there.
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            out(i) = sum * scale;
            const int add = i + r + 1;
            const int drop = i - r;
            // Slides the window one pixel, so the cost doesn't grow with r. With r = 1 at i = 2,
            // the sum of 1 to 3 gains 4 and loses 1. The dropped value must be unblurred, so both
            // buffers must differ.
            sum += (add < length ? at(add) : 0.0f) - (drop >= 0 ? at(drop) : 0.0f);
        }
    }
}

} // namespace

void Shadow::draw(QPainter& painter, QPointF offset) const
{
    if (!image.isNull()) painter.drawImage(origin + offset, image);
}

Shadow makeShadow(const QPainterPath& shape, qreal radius, const QColor& colour, qreal devicePixelRatio)
{
    // Sigma is in pixels, reach in points: radius 10 at ratio 2 gives sigma 10 and reach 16.
    const double sigma = radius / 2 * devicePixelRatio;
    const qreal reach = radius * 1.5 + 1; // three spreads hold all but a trace of the blur
    const QRectF area = shape.boundingRect().adjusted(-reach, -reach, reach, reach);
    const int w = qCeil(area.width() * devicePixelRatio);
    const int h = qCeil(area.height() * devicePixelRatio);
    if (w <= 0 || h <= 0) return {};

    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-area.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    std::vector<float> a(size_t(w) * size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y) {
        // Scan lines are padded to four bytes, so each row is fetched by itself.
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) a[size_t(y * w + x)] = line[x];
    }
    if (sigma > 0.3)
        for (const int width : boxWidths(sigma)) {
            const int r = (width - 1) / 2;
            boxBlur(a, b, w, h, r, true);
            // The column pass ends in a, where the tinting reads, blurred or not.
            boxBlur(b, a, w, h, r, false);
        }

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = colour.toRgb();
    const float alpha = float(rgb.alphaF());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int coverage = qBound(0, int(std::lround(a[size_t(y * w + x)] * alpha)), 255);
            line[x] = qPremultiply(qRgba(rgb.red(), rgb.green(), rgb.blue(), coverage));
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return {image, area.topLeft()};
}

} // namespace kestrove::platform
