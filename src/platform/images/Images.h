#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>

namespace kestrove::platform {

// The image library behind these functions is started once, on first use, from any thread.

enum class PictureType { jpeg, png, heic, avif, webp, gif, tiff, other };

// What a picture file says about itself, read from its header without decoding the pixels.
struct PictureInfo {
    PictureType type = PictureType::other;
    int width = 0; // as stored, before the orientation is applied
    int height = 0;
    int orientation = 1;   // the EXIF orientation, 1 to 8; HEIF pictures are turned by their decoder
    int frames = 1;        // frames or pages
    bool animated = false; // a GIF or WebP of several frames, or a PNG with an acTL chunk
    bool alphaChannel = false;
};

// A decoded picture held by the image library (its pixels are made when they are needed), with
// the metadata and colour profile of its file. Cheap to copy; never changes.
class Picture {
public:
    Picture();
    int width() const;
    int height() const;
    bool alphaChannel() const;
    // The metadata the picture carries besides its colour profile: EXIF (camera, place and
    // orientation), XMP, IPTC and text comments.
    bool hasMetadata() const;
    int orientation() const; // 1 when it carries none

    struct Data;
    explicit Picture(std::shared_ptr<const Data> data);
    const Data& data() const { return *data_; }

private:
    std::shared_ptr<const Data> data_;
};

std::optional<PictureInfo> readPictureInfo(const QString& path);

// The most pixels a picture may have to be decoded: 2^28 (16384 × 16384). The largest camera
// sensors give 100 to 150 million and their multi-shot composites rarely more, while a file of a
// hundred kilobytes can claim 30000 × 30000 (900 million) and take gigabytes to decode. At this
// limit one 8-bit RGBA copy is 1 GiB, which the tools that hold a few copies can still afford.
inline constexpr qint64 kMaxPicturePixels = qint64(1) << 28;
bool withinPixelLimit(const PictureInfo& info);

// The first frame as stored: not turned, all its metadata kept. None for a picture over the
// pixel limit (refused before anything is decoded) and for one that is damaged or cut short:
// such a picture is never handed on with grey or garbage where its data was missing.
std::optional<Picture> decodePicture(const QString& path);

// The first frame turned upright by its orientation, shrunk while decoding (when the format
// allows it) to fit `longestSide` on its longer side; 0 decodes at full size. The pixels come
// from the full picture, never from a preview embedded in the file. Refuses what decodePicture
// refuses.
// `ShrinkOnLoad::keepDetail` leaves at least a factor of two to the resampler, as the shrink a
// decoder does on the way (a block average) is coarser than a resampling filter: for results
// that are to look as good as a resize of the whole picture.
enum class ShrinkOnLoad { fast, keepDetail };
std::optional<Picture> decodeUpright(const QString& path, int longestSide = 0,
                                     ShrinkOnLoad shrink = ShrinkOnLoad::fast);

// The pixels turned as the orientation tag says, the tag then set to 1.
Picture upright(const Picture& picture);
// Only the colour profile is kept: EXIF, GPS, XMP, IPTC and comments go.
Picture withoutMetadata(const Picture& picture);
// Drawn over opaque white; the alpha channel goes.
Picture flattenedOnWhite(const Picture& picture);
// Whether any pixel is less opaque than `limit` out of 255 (scaled for deeper pictures).
// False when there is no alpha channel.
bool anyAlphaBelow(const Picture& picture, int limit);

// Resampled to exactly width × height (Lanczos, alpha premultiplied while resampling).
Picture resized(const Picture& picture, int width, int height);
// The part inside `area`, which must lie inside the picture.
Picture cropped(const Picture& picture, const QRect& area);
// The picture drawn through `toOutput` (picture pixels to output pixels, y down) into an
// output of `size`; the edge pixels are repeated where the picture doesn't reach.
Picture transformed(const Picture& picture, const QTransform& toOutput, const QSize& size);

// 8-bit RGB(A) pixels. The picture's colour profile travels as the image's colour space when
// its pixels are RGB; pictures in other spaces (CMYK, Lab) are turned into sRGB.
QImage toImage(const Picture& picture);
// The image's pixels and its colour space as the colour profile; no other metadata.
Picture fromImage(const QImage& image);

// The coverage of an 8-bit alpha image (Format_Alpha8) blurred by a Gaussian of `sigma` pixels,
// for soft shadows. The size stays; what blurs past the edges is lost.
QImage blurredAlpha(const QImage& coverage, double sigma);

enum class Encoding { jpeg, png, heic };

// How a save ended: written whole, or not at all because the picture's own file turned out to be
// damaged (its pixels are read while encoding) or because the result couldn't be written
// (a full disk, say). Nothing is left at the path unless it was written whole.
enum class Saved { written, unreadable, notWritten };

// Writes the picture with the metadata it carries, as a new file. `quality` (0 to 1) is used by
// the lossy encoders.
Saved savePicture(const Picture& picture, const QString& path, Encoding encoding, double quality);

} // namespace kestrove::platform
