/*
 * Turns placed items into ink, for the page view and the signed PDF alike. itemBox scales an
 * item's page fractions to a box, itemPath makes a path to stroke or fill in it, and paintItem
 * draws that path; because both uses share this chain, the stamp matches what was shown. signPDF
 * paints the items on a temporary overlay and has it laid over the original's pages in a copy.
 */
#include "privacy/Stamping.h"

#include "core/Texts.h"
#include "platform/pdf/PdfStructure.h"
#include "tools/DrawingPaths.h"
#include "tools/Pdfs.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>

namespace kestrove {

QColor signatureInk()
{
    return QColor::fromRgbF(0.1f, 0.2f, 0.55f);
}
QColor signTextColour()
{
    return QColor::fromRgbF(0.08f, 0.08f, 0.1f);
}

// The height and both box sides come from the page's width; only the top edge uses its height. On
// a page of 595 × 842, a signature of height 0.08 and aspect 2.5 at y 0.45 is 119 × 47.6 with its
// top at 378.9. A tick keeps the square default.
QRectF itemBox(const SignItem& item, double pageWidth, double pageHeight)
{
    const double h = item.height * pageWidth;
    const QPointF topLeft(item.origin.x() * pageWidth, item.origin.y() * pageHeight);
    double width = h;
    if (const auto* signature = std::get_if<Signature>(&item.content))
        width = signature->aspect * h;
    else if (const auto* text = std::get_if<QString>(&item.content))
        width = std::max(textPath(*text).ratio, 0.4) * h;
    return {topLeft, QSizeF(width, h)};
}

QPainterPath signaturePath(const QList<QList<QPointF>>& strokes, const QRectF& box)
{
    const double h = box.height();
    QList<QList<QPointF>> placed;
    for (const QList<QPointF>& stroke : strokes) {
        QList<QPointF> points;
        // Both ways by the box's height: the strokes were normalised by their height.
        for (const QPointF& p : stroke) points << QPointF(box.left() + p.x() * h, box.top() + p.y() * h);
        placed << points;
    }
    return smoothPath(placed);
}

ItemPath itemPath(const SignItem& item, double pageWidth, double pageHeight)
{
    const QRectF box = itemBox(item, pageWidth, pageHeight);
    const double h = box.height();
    // The pen grows with the signature but never gets thinner than 0.8, a floor that takes over
    // below a height of about 23.
    if (const auto* signature = std::get_if<Signature>(&item.content))
        return {signaturePath(signature->strokes, box), std::max(0.035 * h, 0.8), false};
    if (const auto* text = std::get_if<QString>(&item.content)) {
        QTransform place;
        // The later call acts on the path first: the text is scaled to the box's height, then
        // moved to its corner. In the other order the offset would be scaled too.
        place.translate(box.left(), box.top());
        place.scale(h, h);
        return {place.map(textPath(*text).path), 0, true};
    }
    // The corners leave room for half the pen's width of 0.13 h, so the round ends stay inside the
    // square box.
    QPainterPath tick;
    tick.moveTo(box.left() + 0.12 * h, box.top() + 0.55 * h);
    tick.lineTo(box.left() + 0.4 * h, box.top() + 0.84 * h);
    tick.lineTo(box.left() + 0.9 * h, box.top() + 0.16 * h);
    return {tick, 0.13 * h, false};
}

void paintItem(QPainter& painter, const SignItem& item, double pageWidth, double pageHeight)
{
    const ItemPath shape = itemPath(item, pageWidth, pageHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape.filled) {
        QPainterPath path = shape.path;
        // Where outlines overlap, the default odd-even rule would leave holes in the letters.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, signTextColour());
    } else {
        painter.strokePath(shape.path,
                           QPen(signatureInk(), shape.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.restore();
}

// The map sorts by page and each page keeps the list's order, so later items still lie on top.
QMap<int, QList<SignItem>> itemsByPage(const QList<SignItem>& items)
{
    QMap<int, QList<SignItem>> pages;
    for (const SignItem& item : items) pages[item.page] << item;
    return pages;
}

QString signPDF(const JobContext& ctx, const QString& pdf, const QList<SignItem>& items)
{
    const auto document = openPdfToRewrite(pdf);
    const QList<QSizeF> shown = visiblePageSizes(*document);
    const QMap<int, QList<SignItem>> byPage = itemsByPage(items);

    // For each page, the index of its overlay page, or -1 for none. With items on pages 1 and 3 of
    // five, counted from 0, it becomes -1, 0, -1, 1, -1.
    QList<int> pageFor(document->pageCount(), -1);
    QList<QSizeF> sizes;
    QList<QList<SignItem>> layers;
    for (auto it = byPage.cbegin(); it != byPage.cend(); ++it) {
        if (it.key() < 0 || it.key() >= document->pageCount()) continue;
        // Taken before the append below, so the current count is the index of the page about to be
        // added.
        pageFor[it.key()] = int(sizes.size());
        sizes << shown[it.key()];
        layers << it.value();
    }
    // Nothing to stamp: the copy is the file as it is.
    if (sizes.isEmpty())
        return savePdf(
            ctx,
            [&](const QString& temp) {
                // QFile::copy refuses to replace an existing file.
                QFile::remove(temp);
                if (!QFile::copy(pdf, temp)) throw ToolError(localize("The result couldn't be saved"));
            },
            pdf, QStringLiteral(" signed"), document->pageCount());

    // The items go on an overlay of their own, drawn as paths, that is laid over the kept pages.
    const QString overlay = tempURL(ctx, QStringLiteral("pdf"));
    // Deletes the overlay however the function ends, even by an exception while it is being drawn,
    // but not before savePdf has returned.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeOverlay{overlay};
    drawOverlayPdf(overlay, sizes, [&](QPainter& painter, int i, QSizeF size) {
        for (const SignItem& item : layers[i]) paintItem(painter, item, size.width(), size.height());
    });
    // A signed copy is still the author's document: an owner password's restrictions stay.
    return savePdf(
        ctx,
        [&](const QString& temp) {
            platform::writePdfWithOverlay(pdf, {overlay, pageFor, false, true}, temp);
        },
        pdf, QStringLiteral(" signed"), document->pageCount());
}

} // namespace kestrove
