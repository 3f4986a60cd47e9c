/*
 * Draws annotations, backdrops and collages with QPainter, each onto a new canvas, so the source
 * pictures stay unchanged. Marks arrive in unit coordinates and are multiplied by the canvas size
 * in drawMark, which renderMarks calls for each mark in turn. renderBackdrop paints from back to
 * front: background, shadow, then the picture. For a collage, makeCollage loads and downscales the
 * files, renderCollage fills the cells that collageCells lays out, and the result is written to a
 * temporary file and placed.
 */
#include "tools/Marks.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "platform/images/Images.h"
#include "tools/DrawingPaths.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrove {

namespace {

[[noreturn]] void cannotRead()
{
    throw ToolError(localize("This file can't be read"));
}

// The head is two strokes running back from the tip, each 0.5 radians (about 29 degrees) off the
// shaft. On a 1000 px picture they are 35 px long, but a 40 px arrow gets 20 px, since half the
// shaft is the limit.
QPainterPath arrowPath(QPointF first, QPointF last, double longer)
{
    QPainterPath path(first);
    path.lineTo(last);
    const QPointF span = last - first;
    const double length = std::hypot(span.x(), span.y());
    const double head = std::min(longer * 0.035, length / 2);
    const double angle = std::atan2(span.y(), span.x());
    for (const double side : {-0.5, 0.5}) {
        path.moveTo(last);
        path.lineTo(last.x() - std::cos(angle + side) * head, last.y() - std::sin(angle + side) * head);
    }
    return path;
}

} // namespace

QString markToolTitle(Mark::Tool tool)
{
    switch (tool) {
    case Mark::Tool::arrow: return localize("Arrow");
    case Mark::Tool::circle: return localize("Circle");
    case Mark::Tool::box: return localize("Box");
    case Mark::Tool::pen: return localize("Pen");
    case Mark::Tool::text: return localize("Text");
    }
    return {};
}

void drawMark(QPainter& painter, double width, double height, const Mark& mark)
{
    if (mark.points.isEmpty()) return;
    QList<QPointF> points;
    points.reserve(mark.points.size());
    for (const QPointF& p : mark.points) points.append({p.x() * width, p.y() * height});

    const double longer = std::max(width, height);
    const QColor colour = colorFromHex(mark.colour);
    // The 1.5 floor takes over when the longer side is under 300 px, where the line would get too
    // thin.
    QPen pen(colour, std::max(longer * 0.005, 1.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF first = points.first(), last = points.last();
    // A drag may run in any direction, so the corner comes from the smaller coordinates and the
    // size from absolute differences. Circle and box depend on the first and last points alone;
    // the points between matter only to the pen.
    const QRectF spanned(QPointF(std::min(first.x(), last.x()), std::min(first.y(), last.y())),
                         QSizeF(std::abs(last.x() - first.x()), std::abs(last.y() - first.y())));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    switch (mark.tool) {
    case Mark::Tool::circle: painter.drawEllipse(spanned); break;
    case Mark::Tool::box: painter.drawRect(spanned); break;
    case Mark::Tool::pen: painter.drawPath(smoothPath({points})); break;
    case Mark::Tool::arrow: painter.drawPath(arrowPath(first, last, longer)); break;
    case Mark::Tool::text: {
        const double h = longer * 0.034;
        // QTransform applies the last call first: the letter path is scaled by h, then moved. Its
        // origin therefore lands at the first point's x and half of h above its y.
        const QPainterPath outline =
            QTransform().translate(first.x(), first.y() - h / 2).scale(h, h).map(textPath(mark.text).path);
        // A white outline first, then the letters over it, so they read on any picture.
        painter.setPen(QPen(Qt::white, h * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(outline);
        // The stroke is centred on the outline, so this fill covers its inner half and leaves a
        // white rim of about 0.08 of h.
        painter.fillPath(outline, colour);
        break;
    }
    }
    painter.restore();
}

QImage renderMarks(const QImage& image, const QList<Mark>& marks)
{
    QImage canvas = makeBitmapContext(image.width(), image.height(), image);
    QPainter painter(&canvas);
    // A painter can't start on a null canvas; failing here keeps an undrawn picture from being
    // returned as a result.
    if (!painter.isActive()) cannotRead();
    painter.drawImage(0, 0, image);
    for (const Mark& mark : marks) drawMark(painter, image.width(), image.height(), mark);
    painter.end();
    return canvas;
}

const QList<QStringList>& backdropPresets()
{
    static const QList<QStringList> presets = {{"#FF8C6E", "#F2502E"},
                                               {"#8FD0E6", "#4C7FD1"},
                                               {"#B9A6F5", "#6A4FC4"},
                                               {"#A8E0C2", "#2E9A74"},
                                               {"#FBE3AC", "#F0A73C"},
                                               {"#FFFFFF"},
                                               {"#1B1B20"}};
    return presets;
}

QImage renderBackdrop(const QImage& image, const Backdrop& backdrop)
{
    const double W = image.width(), H = image.height(), longer = std::max(W, H);
    // One pad serves all four sides: a 2000 by 1000 picture with margin 0.08 gets 160 px and a
    // canvas of 2320 by 1320.
    const int pad = int(std::round(backdrop.margin * longer));
    QImage canvas = makeBitmapContext(image.width() + 2 * pad, image.height() + 2 * pad, image);
    QPainter painter(&canvas);
    if (!painter.isActive()) cannotRead();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    const QRectF whole(0, 0, canvas.width(), canvas.height());
    if (backdrop.colours.size() > 1) {
        QLinearGradient gradient(whole.topLeft(), whole.bottomRight());
        // Spreads the colours evenly, three of them at 0, 0.5 and 1. The size check above keeps
        // the divisor from being zero.
        for (qsizetype i = 0; i < backdrop.colours.size(); ++i)
            gradient.setColorAt(double(i) / double(backdrop.colours.size() - 1), colorFromHex(backdrop.colours[i]));
        painter.fillRect(whole, gradient);
    } else {
        // The editor never sends an empty list; white is the quiet answer if something does.
        painter.fillRect(whole,
                         backdrop.colours.isEmpty() ? QColor(Qt::white) : colorFromHex(backdrop.colours.first()));
    }

    const QRectF frame(pad, pad, W, H);
    // Half the shorter side is the most a corner can round before opposite arcs meet.
    const double radius = std::min(std::min(W, H) * 0.5, backdrop.corner * longer);
    QPainterPath card;
    card.addRoundedRect(frame, radius, radius);
    const bool opaque = !hasTransparency(image);

    if (backdrop.shadow) {
        // The shape that casts the shadow: the card, or the picture's own coverage.
        QImage coverage(canvas.size(), QImage::Format_Alpha8);
        // A new QImage holds uninitialised pixels, and leftovers outside the shape would be
        // blurred into the shadow.
        coverage.fill(0);
        {
            // The inner block ends this painter before coverage is read for the blur.
            QPainter shape(&coverage);
            shape.setRenderHint(QPainter::Antialiasing);
            if (opaque)
                shape.fillPath(card, Qt::black);
            else
                shape.drawImage(frame, image);
        }
        const QImage soft = platform::blurredAlpha(coverage, 0.035 * longer / 2);
        QImage shadow(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::black);
        {
            QPainter mask(&shadow);
            // DestinationIn keeps the black fill only as far as the blurred alpha reaches, which
            // turns the mask into a soft black shape.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.drawImage(0, 0, soft);
        }
        painter.save();
        painter.setOpacity(0.4);
        // The shadow drops by 24 px when the longer side is 2000; the picture drawn later covers
        // most of it.
        painter.drawImage(QPointF(0, 0.012 * longer), shadow);
        painter.restore();
    }

    if (opaque) {
        painter.fillPath(card, Qt::white);
        // The clip rounds the picture's corners. It is set after the shadow, which has to spill
        // outside the card.
        painter.setClipPath(card);
    }
    painter.drawImage(frame, image);
    painter.end();
    return canvas;
}

QList<QRectF> collageCells(int count, int columns, double gap, double ratio)
{
    QList<QRectF> cells;
    if (count <= 0) return cells;
    // Capping at count stops a single row from reserving empty cells; zero or negative columns
    // become one, so the divisions below hold.
    const int cols = columns <= 0 ? 1 : std::min(columns, count);
    // Rounds up: five pictures in two columns make three rows, with one picture in the last.
    const int rows = (count + cols - 1) / cols;
    // Heights are fractions of a different side, so the gap is converted. At 3000 by 2000, 0.015
    // across and 0.0225 down are both 45 px.
    const double v = gap * ratio;
    const double cellHeight = (1 - v * (rows + 1)) / rows;
    const int lastRow = count - cols * (rows - 1);
    for (int i = 0; i < count; ++i) {
        const int column = i % cols, row = i / cols;
        const int n = row == rows - 1 ? lastRow : cols;
        // A row of n cells has n + 1 gaps. With a gap of 0.015, two cells are 0.4775 wide and a
        // lone last one 0.97.
        const double cellWidth = (1 - (n + 1) * gap) / n;
        cells.append(QRectF((cellWidth + gap) * column + gap, (v + cellHeight) * row + v, cellWidth, cellHeight));
    }
    return cells;
}

QImage renderCollage(const QList<QImage>& images, const Collage& collage, int width)
{
    const int height = int(std::round(width / collage.ratio));
    if (images.isEmpty() || width <= 0 || height <= 0) cannotRead();
    QImage canvas(width, height, QImage::Format_RGB32);
    if (canvas.isNull()) cannotRead();
    canvas.setColorSpace(QColorSpace(QColorSpace::SRgb));
    canvas.fill(colorFromHex(collage.background));
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QList<QRectF> cells = collageCells(int(images.size()), collage.columns, collage.gap, collage.ratio);
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage& image = images[i];
        // A null picture would divide by zero below. Its cell stays background, and the others
        // keep their places.
        if (image.isNull()) continue;
        const QRectF cell(cells[i].x() * width, cells[i].y() * height, cells[i].width() * width,
                          cells[i].height() * height);
        // The larger ratio makes the picture cover the cell: a 1000 px square in a cell 1432.5
        // wide and 606.7 high scales by 1.4325, and the clip cuts the excess height equally above
        // and below.
        const double scale = std::max(cell.width() / image.width(), cell.height() / image.height());
        QRectF target(0, 0, image.width() * scale, image.height() * scale);
        target.moveCenter(cell.center());
        painter.save();
        painter.setClipRect(cell);
        painter.drawImage(target, image);
        painter.restore();
    }
    painter.end();
    return canvas;
}

QString makeCollage(const JobContext& ctx, const QStringList& paths, const Collage& collage)
{
    QList<QImage> pictures;
    for (const QString& path : paths) pictures.append(downscaleImage(loadPicture(path).image, 2200));
    // Must come before paths.first(), which needs a non-empty list.
    if (paths.isEmpty()) cannotRead();
    const QString temp = writeImage(ctx, renderCollage(pictures, collage, 3000), ImageFormat::jpg, 0.9);
    return placeResult(ctx, temp, paths.first(), QStringLiteral(" collage"));
}

} // namespace kestrove
