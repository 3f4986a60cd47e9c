/*
 * Checks, decodes, converts and encodes pictures for the picture tools. openImageSource reads the
 * header and refuses unsuitable files before pixels are decoded; the loaders build on it and
 * return upright pictures, with the format for their results where one is needed. The tools then
 * change the pixels, encode them through writeImage into a temporary file and hand that to
 * placeResult or keepIfSmaller. Quality levels are turned into a longest side and an encoder
 * quality here as well.
 */
#include "tools/Pictures.h"

#include "core/Texts.h"
#include "platform/PlatformError.h"
#include "platform/images/Segmentation.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kestrove {

namespace {

[[noreturn]] void cannotRead()
{
    throw ToolError(localize("This file can't be read"));
}

platform::Encoding encodingOf(ImageFormat format)
{
    switch (format) {
    case ImageFormat::jpg: return platform::Encoding::jpeg;
    case ImageFormat::png: return platform::Encoding::png;
    case ImageFormat::heic: return platform::Encoding::heic;
    }
    // Reached only by a value outside the cases, so a format added without a case would be written
    // as JPEG.
    return platform::Encoding::jpeg;
}

} // namespace

ImageSource openImageSource(const QString& path)
{
    const auto info = platform::readPictureInfo(path);
    if (!info || info->width < 1 || info->height < 1 || info->frames < 1) cannotRead();
    // Checked on the header's numbers, before memory is spent on pixels.
    if (!platform::withinPixelLimit(*info)) throw ToolError(localize("This picture is too large to open"));
    // The test is the animated flag and not the frame count, so a still file with several frames
    // passes.
    if (info->animated) throw ToolError(localize("Animated images aren't supported yet"));
    return {path, *info};
}

bool hasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel()) return false;
    // One byte per pixel whatever the source format, so a row can be indexed by x. Rows may be
    // padded, which is why each is fetched by itself.
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // A failed conversion leaves the alpha unknown; yes is the answer that doesn't lose
    // see-through pixels.
    if (alpha.isNull()) return true;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* row = alpha.constScanLine(y);
        for (int x = 0; x < alpha.width(); ++x)
            if (row[x] < 250) return true;
    }
    return false;
}

bool hasTransparency(const platform::Picture& picture)
{
    // The same threshold as for a QImage, so both forms give one answer: 249 counts as
    // see-through, 250 doesn't.
    return platform::anyAlphaBelow(picture, 250);
}

int longestSideOf(ImageQuality quality)
{
    switch (quality) {
    case ImageQuality::small: return 1600;
    case ImageQuality::medium: return 2560;
    case ImageQuality::best: return 0;
    }
    return 0;
}

double lossyQualityOf(ImageQuality quality)
{
    switch (quality) {
    case ImageQuality::small: return 0.5;
    case ImageQuality::medium: return 0.65;
    case ImageQuality::best: return 0.8;
    }
    return 0.8;
}

QString writeImage(const JobContext& ctx, const platform::Picture& picture, ImageFormat format, double quality)
{
    // The extension matters beyond the encoder: placeResult takes the final file's extension from
    // this name.
    const QString temp = tempURL(ctx, extension(format));
    if (picture.width() < 1) throw ToolError(localize("The result couldn't be saved"));
    switch (platform::savePicture(picture, temp, encodingOf(format), quality)) {
    case platform::Saved::written: return temp;
    // cannotRead() doesn't return, so this case can't run on into the next.
    case platform::Saved::unreadable: cannotRead();
    case platform::Saved::notWritten: break;
    }
    throw ToolError(localize("The result couldn't be saved"));
}

QString writeImage(const JobContext& ctx, const QImage& image, ImageFormat format, double quality)
{
    if (image.isNull()) throw ToolError(localize("The result couldn't be saved"));
    return writeImage(ctx, platform::fromImage(image), format, quality);
}

platform::Picture flattenOnWhite(const platform::Picture& picture)
{
    return platform::flattenedOnWhite(picture);
}

QImage downscaleImage(const QImage& image, double side)
{
    const int longer = std::max(image.width(), image.height());
    if (longer < 1) return image;
    const double scale = side / longer;
    // Written as a negation so that a NaN scale also returns the picture untouched.
    if (!(scale < 1)) return image;
    // Cutting off the fraction keeps the sides within the limit, and the lower bound saves thin
    // pictures: 5000 x 3 at a side of 1000 scales to 0.6 in height and becomes 1.
    const int width = std::max(1, int(image.width() * scale));
    const int height = std::max(1, int(image.height() * scale));
    const QImage result = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // If scaling fails, the caller gets the larger picture instead of a null one, so the limit on
    // the side isn't guaranteed then.
    return result.isNull() ? image : result;
}

namespace {

// Decodes a source that openImageSource has accepted. `side` bounds the longer side, and 0 means
// full size.
UprightPicture decodedUpright(const ImageSource& source, int side,
                              platform::ShrinkOnLoad shrink = platform::ShrinkOnLoad::fast)
{
    const auto picture = platform::decodeUpright(source.path, side, shrink);
    if (!picture || picture->width() < 1) cannotRead();
    switch (source.info.type) {
    case platform::PictureType::jpeg: return {*picture, ImageFormat::jpg};
    case platform::PictureType::png: return {*picture, ImageFormat::png};
    case platform::PictureType::heic: return {*picture, ImageFormat::heic};
    // Types without an output format of their own are scanned for alpha, since JPEG would lose it.
    default: return {*picture, hasTransparency(*picture) ? ImageFormat::png : ImageFormat::jpg};
    }
}

UprightPicture loadUpright(const QString& path, qint64 mostPixels)
{
    const ImageSource source = openImageSource(path);
    // The longer side is the same before and after a quarter turn, so the stored size serves
    // without looking at the orientation.
    const int longer = std::max(source.info.width, source.info.height);
    if (longer < 1) cannotRead();
    // Multiplied as double because the product of two int sides can overflow.
    const double pixels = double(source.info.width) * source.info.height;
    // The pixel count grows with the square of the side, hence the root: 8000 x 6000 is 48 million
    // pixels, and with a limit of 12 million the ratio 0.25 gives a factor of 0.5 and a longer
    // side of 4000, so 4000 x 3000. A limit of 0 means none.
    const int side = mostPixels > 0 && pixels > double(mostPixels)
                         ? std::max(1, int(longer * std::sqrt(double(mostPixels) / pixels)))
                         : 0;
    return decodedUpright(source, side);
}

LoadedPicture toLoaded(const UprightPicture& loaded)
{
    QImage image = platform::toImage(loaded.picture);
    // Checked here so that callers of the loaders needn't test for a null image.
    if (image.isNull()) cannotRead();
    return {std::move(image), loaded.format};
}

} // namespace

UprightPicture loadUprightPicture(const QString& path)
{
    return loadUpright(path, 0);
}

UprightPicture loadUprightPictureAt(const QString& path, QSize size)
{
    const ImageSource source = openImageSource(path);
    if (size.width() < 1 || size.height() < 1) cannotRead();
    // The decoder is given one side and the other follows from the picture's proportions. If 1000
    // x 751 is wanted and 1000 x 750 comes back, the step below makes up the row; a size of quite
    // other proportions would be stretched.
    UprightPicture loaded =
        decodedUpright(source, std::max(size.width(), size.height()), platform::ShrinkOnLoad::keepDetail);
    // The decoder rounds its own way; a pixel more or less is made up here, once.
    if (loaded.picture.width() != size.width() || loaded.picture.height() != size.height())
        loaded.picture = platform::resized(loaded.picture, size.width(), size.height());
    return loaded;
}

LoadedPicture loadPicture(const QString& path)
{
    return toLoaded(loadUpright(path, 0));
}
LoadedPicture loadPictureWithin(const QString& path, qint64 mostPixels)
{
    return toLoaded(loadUpright(path, mostPixels));
}

PicturePreview loadPreview(const QString& path, int longestSide)
{
    const ImageSource source = openImageSource(path);
    // EXIF orientations 5 to 8 swap the sides; HEIF pictures are turned by their decoder.
    const bool turned = source.info.type != platform::PictureType::heic &&
                        source.info.type != platform::PictureType::avif && source.info.orientation >= 5;
    // This is the full size as seen, not the copy's: 4000 x 3000 stored with orientation 6 is
    // reported as 3000 x 4000.
    const QSize size =
        turned ? QSize(source.info.height, source.info.width) : QSize(source.info.width, source.info.height);
    // A picture already within the limit is decoded with 0, its own size, so it isn't enlarged.
    const auto picture =
        platform::decodeUpright(path, std::max(size.width(), size.height()) > longestSide ? longestSide : 0);
    if (!picture || picture->width() < 1) cannotRead();
    QImage image = platform::toImage(*picture);
    if (image.isNull()) cannotRead();
    // Brings the copy down to the limit if the decoder returned a larger one.
    return {downscaleImage(image, longestSide), size};
}

QImage makeBitmapContext(int width, int height, const QImage& picture)
{
    if (width <= 0 || height <= 0) cannotRead();
    QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
    if (surface.isNull()) cannotRead();
    // A new QImage holds undefined pixels until it is filled.
    surface.fill(Qt::transparent);
    const QColorSpace space = picture.colorSpace();
    // Qt 6.4 describes RGB colour spaces only, so a valid one is RGB.
    surface.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return surface;
}

QString makeWorkFolder(const JobContext& ctx)
{
    // Without an extension, the folder's final name gets none either.
    const QString folder = tempURL(ctx, QString());
    // mkdir creates a single level, so the parent must exist first. It also fails on a name
    // already taken, which guarantees that the folder is new and empty.
    QDir().mkpath(ctx.temporaryFolder);
    // The folder becomes a result beside the user's files: it gets what the umask gives a new
    // folder, like every other result; the temporary folder around it is private already.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        throw PlatformError(QString::fromLocal8Bit(std::strerror(errno)));
    return folder;
}

QString convertImage(const JobContext& ctx, const QString& path, ImageFormat format)
{
    const ImageSource source = openImageSource(path);
    // Decoded as stored, unlike in the loaders, because a JPEG result keeps the orientation tag
    // and turning the pixels too would apply it twice.
    auto picture = platform::decodePicture(path);
    if (!picture || picture->width() < 1) cannotRead();
    // The metadata travels on unchanged. JPEG viewers honour its orientation tag; PNG and HEIC
    // viewers may not (HEIF readers follow their own transform boxes only), so those results
    // get upright pixels and the tag 1.
    if (format != ImageFormat::jpg) *picture = platform::upright(*picture);
    // JPEG has no alpha, so see-through parts are put on white before encoding.
    if (format == ImageFormat::jpg && hasTransparency(*picture)) *picture = flattenOnWhite(*picture);
    const QString temp = writeImage(ctx, *picture, format, 0.92);
    return placeResult(ctx, temp, source.path, QString());
}

QString compressImage(const JobContext& ctx, const QString& path, ImageQuality quality)
{
    const ImageSource source = openImageSource(path);
    const int longest = std::max(source.info.width, source.info.height);
    if (longest <= 0) cannotRead();
    const int limit = longestSideOf(quality);
    // With a limit of 1600, a longest side of 4000 becomes 1600 and one of 1200 stays 1200;
    // without a limit the picture keeps its size.
    const int target = limit > 0 ? std::min(limit, longest) : longest;
    const auto thumbnail = platform::decodeUpright(path, target);
    if (!thumbnail || thumbnail->width() < 1) cannotRead();
    // Transparency is judged on the shrunk picture that will be written. An opaque PNG therefore
    // becomes a JPEG, while one with see-through pixels becomes a HEIC, which can hold alpha.
    const ImageFormat format = source.info.type == platform::PictureType::heic || hasTransparency(*thumbnail)
                                   ? ImageFormat::heic
                                   : ImageFormat::jpg;
    // Camera data, place and the rest go; the colour profile stays so the colours do.
    const QString temp = writeImage(ctx, platform::withoutMetadata(*thumbnail), format, lossyQualityOf(quality));
    // Throws the result away and reports that there is nothing to do when the saving is too small.
    return keepIfSmaller(ctx, temp, source.path);
}

QString removeBackground(const JobContext& ctx, const QString& path)
{
    const LoadedPicture loaded = loadPicture(path);
    const QImage mask = platform::subjectMask(loaded.image);
    if (mask.isNull()) throw ToolError(localize("No clear subject found"));
    // Not premultiplied, so the alpha can be lowered without touching the colour values.
    QImage cut = loaded.image.convertToFormat(QImage::Format_ARGB32);
    if (cut.isNull()) cannotRead();
    for (int y = 0; y < cut.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cut.scanLine(y));
        // The mask is read at the picture's own coordinates, so it must cover the same size with
        // one byte per pixel.
        const uchar* keep = mask.constScanLine(y);
        // The mask scales the alpha already there, so see-through parts stay so: alpha 200 under a
        // mask of 128 gives 25600 / 255, cut to 100.
        for (int x = 0; x < cut.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * keep[x] / 255);
    }
    const QString temp = writeImage(ctx, cut, ImageFormat::png, 1.0);
    return placeResult(ctx, temp, path, QStringLiteral(" no background"));
}

} // namespace kestrove
