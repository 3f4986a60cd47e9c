#pragma once

#include "core/Action.h"
#include "platform/images/Images.h"
#include "tools/JobContext.h"

#include <QImage>
#include <QString>

namespace kestrove {

// A picture file that may be worked on: readable, and not animated.
struct ImageSource {
    QString path;
    platform::PictureInfo info;
};

// Throws ToolError "This file can't be read", "This picture is too large to open" for one over
// the pixel limit, or "Animated images aren't supported yet" for a GIF, PNG or WebP of more than
// one frame (other multi-frame files give their first frame).
ImageSource openImageSource(const QString& path);

// Whether any pixel is less than 250 out of 255 opaque; near-opaque edges count as opaque.
bool hasTransparency(const QImage& image);
bool hasTransparency(const platform::Picture& picture);

// The longest side and encoder quality of each compression level (0 side: the picture's own).
int longestSideOf(ImageQuality quality);
double lossyQualityOf(ImageQuality quality);

// Encodes into a new temporary file of the format's extension and returns its path. The
// picture's metadata is written as it carries it. Throws "This file can't be read" when the
// source's pixels turn out to be damaged while encoding, "The result couldn't be saved" when the
// file can't be written whole.
QString writeImage(const JobContext& ctx, const platform::Picture& picture, ImageFormat format, double quality);
QString writeImage(const JobContext& ctx, const QImage& image, ImageFormat format, double quality);

// Drawn over white without alpha.
platform::Picture flattenOnWhite(const platform::Picture& picture);

// Scaled down (never up) so that its longer side is at most `side`, with smooth sampling.
QImage downscaleImage(const QImage& image, double side);

// The first frame, upright and at full size, and the format in which results made from it are
// written: its own for JPEG, PNG and HEIC, else PNG when it has see-through pixels and JPEG
// when not. The second form keeps the picture in the image library for the resampling tools.
struct LoadedPicture {
    QImage image;
    ImageFormat format;
};
struct UprightPicture {
    platform::Picture picture;
    ImageFormat format;
};
LoadedPicture loadPicture(const QString& path);
UprightPicture loadUprightPicture(const QString& path);
// Shrunk while decoding (where the format allows it) to exactly `size`, upright: for work that
// knows the size of its result from the header, so the full picture is never held.
UprightPicture loadUprightPictureAt(const QString& path, QSize size);
// The same, shrunk while decoding where the picture has more than `mostPixels`: for the readers
// (text recognition) whose memory grows far faster than the picture.
LoadedPicture loadPictureWithin(const QString& path, qint64 mostPixels);

// What an editor shows of a picture: a copy shrunk while decoding so that its longer side is at
// most `longestSide` (never enlarged), and the size of the whole upright picture. An editor
// draws the copy and leaves the full-size work to its job, so a large photo opens quickly.
// Throws as loadPicture does.
struct PicturePreview {
    QImage image;
    QSize size;
};
PicturePreview loadPreview(const QString& path, int longestSide);

// A transparent drawing surface of that size in the colour space of `picture` (when it is RGB),
// else sRGB. Throws "This file can't be read" for an empty size or when there is no memory.
QImage makeBitmapContext(int width, int height, const QImage& picture);

// A new, empty folder among the temporary items; throws PlatformError with the system's text.
QString makeWorkFolder(const JobContext& ctx);

// The dial's picture tools. Each places its result and returns its final path.
QString convertImage(const JobContext& ctx, const QString& path, ImageFormat format);
QString compressImage(const JobContext& ctx, const QString& path, ImageQuality quality);
// The upright picture with everything but its main subject made transparent, as a PNG named
// " no background". Throws "No clear subject found" when nothing stands out.
QString removeBackground(const JobContext& ctx, const QString& path);

} // namespace kestrove
