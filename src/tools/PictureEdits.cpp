/*
 * Resizes and crops pictures, binds pictures into a PDF and draws PDF pages as JPEGs. The two
 * picture edits load the upright picture, work out the result's size from its sides, drop the
 * metadata and resample, then pass an encoded temporary file to placeResult, which returns the
 * final path. The two PDF tools build their output under a temporary name and remove it when a
 * step throws, so nothing half made lands beside the user's files.
 */
#include "tools/PictureEdits.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/files/FileSystem.h"
#include "tools/Pdfs.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <cmath>
#include <limits>

namespace kestrove {

namespace {

[[noreturn]] void cannotRead()
{
    throw ToolError(localize("This file can't be read"));
}

// Rounded half away from zero, at least 1; refuses what no picture could be.
int side(double value)
{
    // The finite check catches the NaN or infinity that a zero side gives in the callers'
    // divisions, and the upper bound keeps the conversion to int below in range.
    if (!std::isfinite(value) || value > double(std::numeric_limits<int>::max() / 4)) cannotRead();
    return std::max(1, int(std::round(value)));
}

} // namespace

QSize resizedSize(QSize upright, const ResizeTarget& target)
{
    // 4000 x 3000 to a width of 1000 gives a factor of 0.25 and so 1000 x 750; 50 percent gives
    // 0.5 and 2000 x 1500.
    const double factor =
        target.kind == ResizeTarget::Kind::percent ? target.value / 100 : target.value / upright.width();
    return {side(upright.width() * factor), side(upright.height() * factor)};
}

QSize croppedSize(QSize upright, const QRectF& rect)
{
    // Half of a side of 1001 is 500.5 and becomes 501. The position of the rectangle plays no part
    // here, so the caller must check that the rounded size still fits.
    return {side(rect.width() * upright.width()), side(rect.height() * upright.height())};
}

double straightenScale(QSize upright, double degrees)
{
    // The direction of the turn makes no difference to the cover, so the sign is dropped. The
    // formula holds up to 90 degrees, where the cosine reaches zero.
    const double a = std::abs(degrees) * M_PI / 180;
    const double w = upright.width(), h = upright.height();
    // Turned back into the picture, the frame spans w cos + h sin by h cos + w sin. Dividing by w
    // and by h gives the scale each side needs, and the larger ratio satisfies both. For 4000 x
    // 3000 at 10 degrees that is 0.985 + 1.333 * 0.174, about 1.22; at 0 degrees it is 1.
    return std::cos(a) + std::max(w / h, h / w) * std::sin(a);
}

QString resizeImage(const JobContext& ctx, const QString& path, const ResizeTarget& target)
{
    const UprightPicture loaded = loadUprightPicture(path);
    const QSize size = resizedSize({loaded.picture.width(), loaded.picture.height()}, target);
    const platform::Picture result =
        platform::resized(platform::withoutMetadata(loaded.picture), size.width(), size.height());
    const QString temp = writeImage(ctx, result, loaded.format, 0.9);
    // The suffix shows the size really written, after rounding, not the one asked for.
    return placeResult(ctx, temp, path, format(" %dx%d", size.width(), size.height()));
}

QString cropImage(const JobContext& ctx, const QString& path, const CropArea& area)
{
    const UprightPicture loaded = loadUprightPicture(path);
    const double W = loaded.picture.width(), H = loaded.picture.height();
    const QSize size = croppedSize({loaded.picture.width(), loaded.picture.height()}, area.rect);
    const platform::Picture picture = platform::withoutMetadata(loaded.picture);
    // The top left corner of the kept part in pixels, left unrounded because the resampling branch
    // can use fractions.
    const QPointF offset(area.rect.x() * W, area.rect.y() * H);

    platform::Picture result;
    const QRect whole(0, 0, loaded.picture.width(), loaded.picture.height());
    const QRect pixels(QPoint(int(std::round(offset.x())), int(std::round(offset.y()))), size);
    // Corner and size are rounded separately, so together they can overhang by a pixel: on a width
    // of 5, the right half starts at 2.5, rounded to 3, and is 2.5 wide, rounded to 3, which ends
    // at 6. Such a crop goes through the other branch, with a scale of 1.
    if (area.degrees == 0 && whole.contains(pixels)) {
        // A plain cut keeps the pixels as they are instead of resampling them by a fraction.
        result = platform::cropped(picture, pixels);
    } else {
        // Turn about the picture's centre, enlarged just enough that the turned picture still
        // covers the unturned frame, then take the chosen part of that frame.
        const double s = straightenScale({loaded.picture.width(), loaded.picture.height()}, area.degrees);
        // QTransform applies the last call to a point first: the centre moves to the origin, the
        // picture is enlarged and turned there, and then it is shifted into the cropped frame.
        // With W = 4000 and an offset of 1000, the centre lands at x = 1000. Changing the order
        // would turn the picture about a corner.
        const QTransform toOutput = QTransform()
                                        .translate(W / 2 - offset.x(), H / 2 - offset.y())
                                        .rotate(area.degrees)
                                        .scale(s, s)
                                        .translate(-W / 2, -H / 2);
        result = platform::transformed(picture, toOutput, size);
    }
    const QString temp = writeImage(ctx, result, loaded.format, 0.92);
    return placeResult(ctx, temp, path, QStringLiteral(" cropped"));
}

QString imagesToPDF(const JobContext& ctx, const QStringList& paths)
{
    if (paths.isEmpty()) throw ToolError(localize("The result couldn't be saved"));
    const QString temp = tempURL(ctx, QStringLiteral("pdf"));
    // Declared outside the block because the block's end destroys painter and writer, which closes
    // the file before its size is checked.
    bool written = false;
    {
        QPdfWriter writer(temp);
        writer.setResolution(72); // one unit is one point
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Kestrove"));
        QPainter painter;
        try {
            for (qsizetype i = 0; i < paths.size(); ++i) {
                const LoadedPicture loaded = loadPicture(paths[i]);
                const QSize pixels = loaded.image.size();
                // The page keeps the picture's proportions at a width of 595: 4000 x 3000 gives
                // 446.25, rounded to 446. The lower bound keeps a very wide picture from getting a
                // page without height.
                const int height = std::max(1, int(std::round(595.0 * pixels.height() / pixels.width())));
                // ExactMatch stops Qt from snapping the size to a standard paper that is nearly
                // the same.
                const QPageSize page(QSizeF(595, height), QPageSize::Point, QString(), QPageSize::ExactMatch);
                if (!writer.setPageSize(page)) cannotRead();
                // A page size takes effect on the page started after it, so it is set before
                // begin() for the first page and before newPage() for the others.
                if (i == 0) {
                    if (!painter.begin(&writer)) throw ToolError(localize("The result couldn't be saved"));
                } else if (!writer.newPage()) {
                    cannotRead();
                }
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRectF(0, 0, 595, height), loaded.image);
            }
            written = painter.end();
        } catch (...) {
            // The painter has to end while the writer it draws on still exists.
            if (painter.isActive()) painter.end();
            QFile::remove(temp);
            throw;
        }
    }
    if (!written || fileSize(temp) == 0) {
        QFile::remove(temp);
        throw ToolError(localize("The result couldn't be saved"));
    }
    return placeResult(ctx, temp, paths.first(), QString());
}

QString pagesToImages(const JobContext& ctx, const QString& path)
{
    const std::unique_ptr<QPdfDocument> document = openPDF(path);
    const QString folder = makeWorkFolder(ctx);
    try {
        QPdfDocumentRenderOptions options;
        // Without this flag, notes and other annotations would be absent from the pictures.
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        for (int i = 0; i < document->pageCount(); ++i) {
            // The page's size as shown: its crop box, turned by its own rotation.
            const QSizeF points = document->pagePointSize(i);
            if (points.isEmpty()) cannotRead();
            // PDF points are 1/72 inch, so 595 x 842 points become 1239 x 1754 pixels, fractions
            // cut off. A page too thin for one pixel is refused below.
            const QSize pixels(int(points.width() * 150.0 / 72.0), int(points.height() * 150.0 / 72.0));
            if (pixels.isEmpty()) cannotRead();
            QImage page(pixels, QImage::Format_RGB32);
            if (page.isNull()) cannotRead();
            page.setColorSpace(QColorSpace(QColorSpace::SRgb));
            // The rendered page may have see-through areas and JPEG has no alpha, so it is drawn
            // over white.
            page.fill(Qt::white);
            const QImage rendered = document->render(i, pixels, options);
            if (rendered.isNull()) cannotRead();
            {
                QPainter painter(&page);
                painter.drawImage(0, 0, rendered);
            }
            const QString temp = writeImage(ctx, page, ImageFormat::jpg, 0.85);
            QString error;
            const QString target = QDir(folder).filePath(QStringLiteral("Page %1.jpg").arg(i + 1));
            if (platform::moveNoReplace(temp, target, &error) != platform::MoveOutcome::moved) {
                QFile::remove(temp);
                throw PlatformError(error.isEmpty() ? localize("The result couldn't be saved") : error);
            }
            // Three pages report 33, 66 and 100.
            if (ctx.progress) ctx.progress(format(localize("%d %%"), int(100.0 * (i + 1) / document->pageCount())));
        }
    } catch (...) {
        // Pages already finished go too, so the tool gives the whole folder or nothing.
        QDir(folder).removeRecursively();
        throw;
    }
    return placeResult(ctx, folder, path, QStringLiteral(" pictures"));
}

} // namespace kestrove
