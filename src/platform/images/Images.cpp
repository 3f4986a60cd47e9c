#include "platform/images/Images.h"

#include "platform/images/VipsStart.h"

#include <QByteArrayView>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <libheif/heif.h>
#include <vips/vips8>

#include <array>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kestrove::platform {

struct Picture::Data {
    vips::VImage image;
};

namespace {

using vips::VImage;
using vips::VOption;

// A fresh list of optional arguments for one vips call.
VOption* args()
{
    return VImage::option();
}

void start()
{
    startVips();
}

Picture wrap(const VImage& image)
{
    return Picture(std::make_shared<const Picture::Data>(Picture::Data{image}));
}

// Refuses a picture over the pixel limit from its header, before any pixel is decoded.
void refuseHuge(const VImage& header)
{
    if (qint64(header.width()) * header.height() > kMaxPicturePixels) throw vips::VError("over the pixel limit");
}

// The extension ImageMagick's loader needs for a picture that libvips can read only from a
// file (BMP, ICO, TGA, PSD), decided by the file's first bytes; null for anything else. TGA has
// no signature: its name must say so, and its header must hold together.
const char* fileOnlyFormat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray head = file.read(18);
    if (head.startsWith("BM")) return "bmp";
    if (head.startsWith("8BPS")) return "psd";
    if (head.startsWith(QByteArray("\0\0\1\0", 4)) && head.size() >= 6 && (head[4] || head[5])) return "ico";
    const bool named = QFileInfo(path).suffix().compare(QLatin1String("tga"), Qt::CaseInsensitive) == 0;
    const auto byte = [&](int i) { return static_cast<uchar>(head[i]); };
    if (named && head.size() == 18 && byte(1) <= 1 && QByteArrayView("\1\2\3\11\12\13").contains(char(byte(2))) &&
        (byte(12) | byte(13)) && (byte(14) | byte(15)))
        return "tga";
    return nullptr;
}

// Reads such a picture through a private hard link (or copy) under a plain name that the file
// loader can't mistake for options, and keeps its pixels in memory so the link can go at once;
// a picture over the pixel limit is refused from its header first.
VImage loadByPlainName(const QString& path, const char* format, VOption* options)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kestrove-picture-XXXXXX"));
    if (!dir.isValid()) {
        delete options;
        throw vips::VError("no private folder for the picture");
    }
    const QString plain = dir.filePath(QStringLiteral("picture.") + QLatin1String(format));
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(plain);
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0 &&
        !QFile::copy(path, plain)) {
        delete options;
        throw vips::VError("the picture can't be read");
    }
    const VImage header = VImage::new_from_file(to.constData(), options);
    refuseHuge(header);
    return header.copy_memory();
}

// Sources, unlike file names, are never parsed for "[options]". A file cut short or damaged
// fails its decode: the image library would otherwise only warn and fill the rest with grey.
VImage load(const QString& path, VOption* options = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    if (!options) options = args();
    options->set("fail_on", VIPS_FAIL_ON_ERROR);
    if (const char* format = fileOnlyFormat(path)) return loadByPlainName(path, format, options);
    vips::VSource source = [&] {
        try {
            return vips::VSource::new_from_file(name.constData());
        } catch (...) {
            delete options;
            throw;
        }
    }();
    // The image library's own call leaks the options when no loader takes the file, as for
    // every file that is no picture: that case is answered here.
    if (!vips_foreign_find_load_source(source.get_source())) {
        delete options;
        throw vips::VError("not a known picture format");
    }
    return VImage::new_from_source(source, "", options);
}

QString loaderOf(const VImage& image)
{
    if (image.get_typeof("vips-loader") == 0) return {};
    return QString::fromUtf8(image.get_string("vips-loader"));
}

int intField(const VImage& image, const char* name, int fallback)
{
    if (image.get_typeof(name) == 0) return fallback;
    try {
        return image.get_int(name);
    } catch (const vips::VError&) {
        return fallback;
    }
}

PictureType typeOf(const VImage& image)
{
    const QString loader = loaderOf(image);
    if (loader.startsWith(u"jpegload")) return PictureType::jpeg;
    if (loader.startsWith(u"pngload")) return PictureType::png;
    if (loader.startsWith(u"webpload")) return PictureType::webp;
    if (loader.startsWith(u"gifload")) return PictureType::gif;
    if (loader.startsWith(u"tiffload")) return PictureType::tiff;
    if (loader.startsWith(u"heifload")) {
        if (image.get_typeof("heif-compression") != 0 && std::strcmp(image.get_string("heif-compression"), "av1") == 0)
            return PictureType::avif;
        return PictureType::heic;
    }
    return PictureType::other;
}

// An animated PNG announces itself with an acTL chunk before its first IDAT; the decoder
// shows only its default frame.
bool hasAnimationChunk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (file.read(8) != signature) return false;
    for (int chunk = 0; chunk < 10000; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return false;
        const quint32 length = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16) |
                               (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
        const QByteArray type = head.mid(4, 4);
        if (type == "acTL") return true;
        if (type == "IDAT" || type == "IEND") return false;
        if (!file.seek(file.pos() + qint64(length) + 4)) return false;
    }
    return false;
}

double maxAlpha(const VImage& image)
{
    switch (image.interpretation()) {
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_GREY16: return 65535.0;
    case VIPS_INTERPRETATION_scRGB: return 1.0;
    default: return image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    }
}

bool rgbInterpretation(VipsInterpretation interpretation)
{
    return interpretation == VIPS_INTERPRETATION_sRGB || interpretation == VIPS_INTERPRETATION_RGB ||
           interpretation == VIPS_INTERPRETATION_RGB16;
}

VImage premultipliedIf(const VImage& image, bool alpha)
{
    return alpha ? image.premultiply(args()->set("max_alpha", maxAlpha(image))) : image;
}

VImage restored(const VImage& result, const VImage& original, bool alpha)
{
    VImage out = alpha ? result.unpremultiply(args()->set("max_alpha", maxAlpha(original))) : result;
    return out.cast(original.format()).copy(args()->set("interpretation", original.interpretation()));
}

// Exactly width × height: resamplers round, so an odd pixel is cut or repeated.
VImage exactly(const VImage& image, int width, int height)
{
    if (image.width() == width && image.height() == height) return image;
    return image.embed(0, 0, width, height, args()->set("extend", VIPS_EXTEND_COPY));
}

QByteArray iccOf(const VImage& image)
{
    if (image.get_typeof("icc-profile-data") == 0) return {};
    size_t length = 0;
    const void* data = image.get_blob("icc-profile-data", &length);
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(length));
}

bool keepsOnly(const char* field)
{
    static constexpr std::array kept = {"icc-profile-data", "resolution-unit",   "n-pages",      "page-height",
                                        "bits-per-sample",  "palette-bit-depth", "heif-bitdepth"};
    for (const char* name : kept)
        if (std::strcmp(field, name) == 0) return true;
    return false;
}

} // namespace

Picture::Picture() = default;
Picture::Picture(std::shared_ptr<const Data> data) : data_(std::move(data))
{}
int Picture::width() const
{
    return data_ ? data_->image.width() : 0;
}
int Picture::height() const
{
    return data_ ? data_->image.height() : 0;
}
bool Picture::alphaChannel() const
{
    return data_ && data_->image.has_alpha();
}
int Picture::orientation() const
{
    return data_ ? intField(data_->image, "orientation", 1) : 1;
}

bool Picture::hasMetadata() const
{
    if (!data_) return false;
    bool found = false;
    gchar** fields = vips_image_get_fields(data_->image.get_image());
    for (gchar** field = fields; field && *field; ++field) {
        const QByteArray name(*field);
        if (name.startsWith("exif-") || name.startsWith("xmp-") || name.startsWith("iptc-") ||
            name.startsWith("png-comment-") || name == "orientation")
            found = true;
    }
    g_strfreev(fields);
    return found;
}

std::optional<PictureInfo> readPictureInfo(const QString& path)
{
    start();
    try {
        const VImage image = load(path, args()->set("access", VIPS_ACCESS_SEQUENTIAL));
        PictureInfo info;
        info.type = typeOf(image);
        info.width = image.width();
        info.height = image.height();
        // libheif turns HEIF pictures by their own transform boxes; an EXIF orientation inside
        // them must not turn them a second time.
        info.orientation = (info.type == PictureType::heic || info.type == PictureType::avif)
                               ? 1
                               : std::clamp(intField(image, "orientation", 1), 1, 8);
        info.frames = std::max(1, intField(image, "n-pages", 1));
        info.alphaChannel = image.has_alpha();
        if (info.type == PictureType::gif || info.type == PictureType::webp) info.animated = info.frames > 1;
        if (info.type == PictureType::png) info.animated = hasAnimationChunk(path);
        return info;
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

bool withinPixelLimit(const PictureInfo& info)
{
    return qint64(info.width) * info.height <= kMaxPicturePixels;
}

std::optional<Picture> decodePicture(const QString& path)
{
    start();
    try {
        // Read once from top to bottom where that is all the work needs; a picture with alpha
        // is read twice (the transparency test, then the encoder), so it is kept in memory.
        VImage image = load(path, args()->set("access", VIPS_ACCESS_SEQUENTIAL));
        refuseHuge(image);
        if (image.has_alpha()) image = image.copy_memory();
        const PictureType type = typeOf(image);
        if ((type == PictureType::heic || type == PictureType::avif) && image.get_typeof("exif-data") != 0) {
            // Already turned by libheif: a camera's EXIF orientation written on into another
            // format would turn it a second time. A picture without EXIF gets no tag, or it
            // would count as carrying details and be written with a block it never had.
            image = image.copy();
            image.set("orientation", 1);
        }
        return wrap(image);
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

std::optional<Picture> decodeUpright(const QString& path, int longestSide, ShrinkOnLoad shrinkOnLoad)
{
    start();
    try {
        const VImage header = load(path, args()->set("access", VIPS_ACCESS_SEQUENTIAL));
        refuseHuge(header);
        const PictureType type = typeOf(header);
        const bool heif = type == PictureType::heic || type == PictureType::avif;
        const int stored = std::max(header.width(), header.height());
        const int target = longestSide > 0 ? std::min(longestSide, stored) : stored;
        // HEIF: the primary picture, never the preview the file carries beside it.
        VOption* options = args()->set("access", VIPS_ACCESS_SEQUENTIAL);
        if (heif) options->set("thumbnail", false);
        if (target < stored && type == PictureType::jpeg) {
            // Let libjpeg shrink by a power of two while it decodes, never below the target.
            const int least = shrinkOnLoad == ShrinkOnLoad::keepDetail ? 2 * target : target;
            int shrink = 8;
            while (shrink > 1 && stored / shrink < least) shrink /= 2;
            options->set("shrink", shrink);
        } else if (target < stored && type == PictureType::webp) {
            options->set("scale", std::min(1.0, 1.01 * target / stored));
        }
        VImage image = load(path, options);
        if (target < stored) {
            // Resample to the size the whole stored picture would have, then turn it, so the
            // result never depends on how far the decoder could shrink.
            const double scale = double(target) / stored;
            const int width = std::max(1, int(std::lround(header.width() * scale)));
            const int height = std::max(1, int(std::lround(header.height() * scale)));
            image = resized(wrap(image), width, height).data().image;
        }
        // libheif has turned HEIF pictures by their own transform boxes already.
        if (heif) {
            image = image.copy();
            image.set("orientation", 1);
        } else if (intField(image, "orientation", 1) != 1) {
            image = image.copy_memory().autorot();
        }
        // A sequential decode can be read once; a picture with alpha is read twice (the
        // transparency test, then the encoder).
        if (image.has_alpha()) image = image.copy_memory();
        return wrap(image);
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

Picture upright(const Picture& picture)
{
    if (picture.orientation() == 1) return picture;
    // Turning reads the pixels out of order, which a sequential decode can't.
    return wrap(picture.data().image.copy_memory().autorot());
}

Picture withoutMetadata(const Picture& picture)
{
    VImage copy = picture.data().image.copy();
    gchar** fields = vips_image_get_fields(copy.get_image());
    for (gchar** field = fields; field && *field; ++field)
        if (!keepsOnly(*field)) vips_image_remove(copy.get_image(), *field);
    g_strfreev(fields);
    return wrap(copy);
}

Picture flattenedOnWhite(const Picture& picture)
{
    const VImage& image = picture.data().image;
    if (!image.has_alpha()) return picture;
    const double white = maxAlpha(image);
    return wrap(image.flatten(args()->set("background", std::vector<double>{white})->set("max_alpha", white))
                    .cast(image.format()));
}

bool anyAlphaBelow(const Picture& picture, int limit)
{
    const VImage& image = picture.data().image;
    if (!image.has_alpha()) return false;
    try {
        const double threshold = limit / 255.0 * maxAlpha(image);
        return image.extract_band(image.bands() - 1).min() < threshold;
    } catch (const vips::VError&) {
        return true;
    }
}

Picture resized(const Picture& picture, int width, int height)
{
    const VImage& image = picture.data().image;
    const bool alpha = image.has_alpha();
    const VImage result =
        premultipliedIf(image, alpha)
            .resize(double(width) / image.width(),
                    args()->set("vscale", double(height) / image.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
    return wrap(exactly(restored(result, image, alpha), width, height));
}

Picture cropped(const Picture& picture, const QRect& area)
{
    return wrap(picture.data().image.extract_area(area.x(), area.y(), area.width(), area.height()));
}

Picture transformed(const Picture& picture, const QTransform& toOutput, const QSize& size)
{
    const VImage& image = picture.data().image;
    const bool alpha = image.has_alpha();
    const VImage result = premultipliedIf(image, alpha)
                              .affine({toOutput.m11(), toOutput.m21(), toOutput.m12(), toOutput.m22()},
                                      args()
                                          ->set("interpolate", vips::VInterpolate::new_from_name("bicubic"))
                                          ->set("odx", toOutput.dx())
                                          ->set("ody", toOutput.dy())
                                          ->set("oarea", std::vector<int>{0, 0, size.width(), size.height()})
                                          ->set("extend", VIPS_EXTEND_COPY)
                                          ->set("premultiplied", alpha));
    return wrap(exactly(restored(result, image, alpha), size.width(), size.height()));
}

namespace {

// 8-bit sRGB pixels, three bands or four with alpha, and the colour profile they still carry:
// a profile of RGB pixels stays with them; pictures in other spaces, or with a profile Qt can't
// describe, are brought into sRGB.
VImage rgb8(const VImage& source, QByteArray* icc, QColorSpace* space)
{
    VImage image = source;
    *icc = rgbInterpretation(image.interpretation()) && image.bands() >= 3 ? iccOf(image) : QByteArray();
    *space = icc->isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(*icc);
    if (!icc->isEmpty() && !space->isValid()) {
        image = image.icc_transform("srgb", args()->set("embedded", true));
        *icc = iccOf(image);
        *space = QColorSpace(QColorSpace::SRgb);
    }
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
        try {
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        } catch (const vips::VError&) {
            // Bands without a colour meaning: shown as grey or as their first three.
        }
    }
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    const bool alpha = image.has_alpha();
    VImage colour = alpha ? image.extract_band(0, args()->set("n", image.bands() - 1)) : image;
    if (colour.bands() < 3) colour = VImage::bandjoin({colour, colour, colour});
    if (colour.bands() > 3) colour = colour.extract_band(0, args()->set("n", 3));
    return alpha ? colour.bandjoin(image.extract_band(image.bands() - 1)) : colour;
}

} // namespace

QImage toImage(const Picture& picture)
{
    try {
        QByteArray icc;
        QColorSpace space;
        const VImage pixels = rgb8(picture.data().image, &icc, &space);
        const bool alpha = pixels.bands() == 4;
        const VImage rgba = alpha ? pixels : pixels.bandjoin_const({255});
        size_t length = 0;
        void* data = rgba.write_to_memory(&length);
        QImage result(rgba.width(), rgba.height(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (!result.isNull() && length == size_t(result.sizeInBytes()))
            std::memcpy(result.bits(), data, length);
        else
            result = QImage();
        g_free(data);
        if (space.isValid()) result.setColorSpace(space);
        return result;
    } catch (const vips::VError&) {
        return {};
    }
}

Picture fromImage(const QImage& image)
{
    start();
    const bool alpha = image.hasAlphaChannel();
    const QImage rgba = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    VipsImage* raw = vips_image_new_from_memory_copy(rgba.constBits(), size_t(rgba.sizeInBytes()), rgba.width(),
                                                     rgba.height(), 4, VIPS_FORMAT_UCHAR);
    if (!raw) return wrap(VImage::black(1, 1, args()->set("bands", 3)));
    VImage result(raw, vips::STEAL);
    if (!alpha) result = result.extract_band(0, args()->set("n", 3));
    result = result.copy(args()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (image.colorSpace().isValid()) {
        const QByteArray icc = image.colorSpace().iccProfile();
        if (!icc.isEmpty()) {
            result = result.copy();
            vips_image_set_blob_copy(result.get_image(), "icc-profile-data", icc.constData(), size_t(icc.size()));
        }
    }
    return wrap(result);
}

QImage blurredAlpha(const QImage& coverage, double sigma)
{
    start();
    const QImage alpha = coverage.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull() || sigma <= 0) return alpha;
    try {
        // Rows of a QImage are padded to four bytes; vips wants them packed.
        QByteArray packed(qsizetype(alpha.width()) * alpha.height(), Qt::Uninitialized);
        for (int y = 0; y < alpha.height(); ++y)
            std::memcpy(packed.data() + qsizetype(y) * alpha.width(), alpha.constScanLine(y), size_t(alpha.width()));
        const VImage in = VImage::new_from_memory(packed.data(), size_t(packed.size()), alpha.width(), alpha.height(),
                                                  1, VIPS_FORMAT_UCHAR);
        const VImage out =
            in.gaussblur(sigma, args()->set("precision", VIPS_PRECISION_APPROXIMATE)).cast(VIPS_FORMAT_UCHAR);
        size_t length = 0;
        void* pixels = out.write_to_memory(&length);
        QImage result(alpha.width(), alpha.height(), QImage::Format_Alpha8);
        if (length == size_t(alpha.width()) * size_t(alpha.height()))
            for (int y = 0; y < alpha.height(); ++y)
                std::memcpy(result.scanLine(y), static_cast<const uchar*>(pixels) + qsizetype(y) * alpha.width(),
                            size_t(alpha.width()));
        g_free(pixels);
        return result;
    } catch (const vips::VError&) {
        return alpha;
    }
}

namespace {

// JPEG encoders always write a small EXIF block of their own; a picture that is to carry none
// is encoded bare and gets its colour profile back as APP2 segments.
QByteArray withProfile(const QByteArray& jpeg, const QByteArray& icc)
{
    if (icc.isEmpty() || jpeg.size() < 2) return jpeg;
    constexpr qsizetype chunk = 65519; // 65535 less the length, the marker name and the numbering
    const int count = int((icc.size() + chunk - 1) / chunk);
    if (count > 255) return jpeg;
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        const QByteArray part = icc.mid(i * chunk, chunk);
        const int length = int(part.size()) + 16;
        segments += char(0xFF);
        segments += char(0xE2);
        segments += char(length >> 8);
        segments += char(length & 0xFF);
        segments += QByteArray("ICC_PROFILE", 12);
        segments += char(i + 1);
        segments += char(count);
        segments += part;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Writes encoded bytes as a new file, every write checked: a full disk leaves no file behind
// rather than a cut-off one.
Saved writeNew(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return Saved::notWritten;
    const bool whole = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (whole && file.error() == QFileDevice::NoError) return Saved::written;
    file.remove();
    return Saved::notWritten;
}

QByteArray bytesOf(VipsBlob* blob)
{
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The HEIF writer of the image library always adds an EXIF block of its own; a picture that is
// to carry no metadata is handed to libheif directly, with its colour profile alone. Empty when
// it couldn't be encoded.
QByteArray encodeBareHeic(const VImage& source, int quality)
{
    QByteArray icc;
    QColorSpace space;
    const VImage pixels = rgb8(source, &icc, &space);
    const bool alpha = pixels.bands() == 4;
    size_t length = 0;
    void* data = pixels.write_to_memory(&length);
    const int width = pixels.width(), height = pixels.height(), bytes = alpha ? 4 : 3;
    QByteArray encoded;
    bool done = false;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    if (context && options && length == size_t(width) * size_t(height) * size_t(bytes) &&
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_encoder_set_lossy_quality(encoder, quality).code == heif_error_Ok &&
        heif_image_create(width, height, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, width, height, 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        if (plane) {
            for (int y = 0; y < height; ++y)
                std::memcpy(plane + qsizetype(y) * stride,
                            static_cast<const uint8_t*>(data) + qsizetype(y) * width * bytes,
                            size_t(width) * size_t(bytes));
            const bool profiled =
                icc.isEmpty() ||
                heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size())).code ==
                    heif_error_Ok;
            // Into memory: libheif's own file writer doesn't report a write that failed.
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = appendTo;
            done = profiled &&
                   heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok &&
                   heif_context_write(context, &writer, &encoded).code == heif_error_Ok;
        }
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    if (options) heif_encoding_options_free(options);
    if (context) heif_context_free(context);
    g_free(data);
    return done ? encoded : QByteArray();
}

// Encodes a PNG straight into a new file, row by row as the pixels come, so neither the whole
// picture nor the whole file is ever held in memory. The encoder's failure is the source's
// unless the file refused the bytes; a file not written whole is removed.
Saved streamPng(const VImage& image, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return Saved::notWritten;
    Saved saved = Saved::written;
    try {
        // The deflate stream is written by one thread however many compute the rows, and it
        // is the slow part: more workers would only hold rows waiting for it (10 MB more on a
        // 17.9 MP photo, and no quicker). The target writes through a copy of the descriptor
        // and closes that copy itself.
        VImage oneWorker = image.copy();
        oneWorker.set(VIPS_META_CONCURRENCY, 1);
        oneWorker.pngsave_target(vips::VTarget::new_to_descriptor(descriptor));
    } catch (const vips::VError& error) {
        saved = std::strstr(error.what(), "write error") ? Saved::notWritten : Saved::unreadable;
    }
    if (::close(descriptor) != 0 && saved == Saved::written) saved = Saved::notWritten;
    if (saved != Saved::written) ::unlink(name.constData());
    return saved;
}

} // namespace

Saved savePicture(const Picture& picture, const QString& path, Encoding encoding, double quality)
{
    start();
    if (encoding == Encoding::png) return streamPng(picture.data().image, path);
    const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    // The other encoders work in memory first, so that a failure there is the source's (its
    // pixels are read now) and a failure afterwards the disk's.
    QByteArray bytes;
    try {
        VImage image = picture.data().image;
        switch (encoding) {
        case Encoding::jpeg: {
            if (image.has_alpha()) image = flattenedOnWhite(picture).data().image;
            if (picture.hasMetadata()) {
                bytes = bytesOf(image.jpegsave_buffer(args()->set("Q", q)));
                break;
            }
            const QByteArray icc = iccOf(image);
            bytes = withProfile(bytesOf(image.jpegsave_buffer(args()->set("Q", q)->set("strip", true))), icc);
            break;
        }
        case Encoding::png: break;
        case Encoding::heic:
            if (!picture.hasMetadata()) {
                bytes = encodeBareHeic(image, q);
                if (bytes.isEmpty()) return Saved::unreadable;
                break;
            }
            bytes = bytesOf(image.heifsave_buffer(
                args()->set("Q", q)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("bitdepth", 8)));
            break;
        }
    } catch (const vips::VError&) {
        return Saved::unreadable;
    }
    return writeNew(path, bytes);
}

} // namespace kestrove::platform
