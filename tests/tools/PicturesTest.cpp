/*
 * These tests drive the picture tools end to end: they make small pictures on the spot, hand them
 * to opening, converting, compressing, loading or background removal, and read the results back
 * with libvips or Qt. Each file-based test builds its own PictureWorld, so sources, results and
 * temporaries stay in a folder of its own. Expected refusals go through failureOf, whose text is
 * compared with the message a user would see. After a refusal the tests mostly also list the
 * folders, since a failed tool must leave neither a result beside the source nor a temporary
 * behind. Helpers at the top damage or forge files byte by byte, and those further down draw
 * scenes with a known subject, so that the right mask can be computed.
 */
#include "tools/Pictures.h"

#include "PictureFixtures.h"
#include "core/Texts.h"
#include "support/Failures.h"
#include "support/SmallDisk.h"
#include "support/TestServers.h"
#include "tools/TextReading.h"
#include "tools/ToolError.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::fixtures;
using vips::VImage;

using kestrove::testing::failureOf;

namespace {

// An acTL chunk slipped in after IHDR: the decoder still sees a plain PNG.
void makeAnimatedPng(const QString& path)
{
    // A real picture is written first and then patched in place, so everything but the added chunk
    // is what libvips itself produces.
    texture(40, 30).pngsave(name(path).c_str());
    QFile file(path);
    // ASSERT_TRUE leaves only this helper, not the test that called it; the test goes on with
    // whatever file is there.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // A chunk is a length, a type, the data and a checksum. The length 8 covers two numbers: 2
    // frames, and 0 for endless repetition.
    const QByteArray chunk = QByteArray::fromHex("00000008") + "acTL" + QByteArray::fromHex("0000000200000000") +
                             QByteArray::fromHex("00000000");
    // The PNG signature takes 8 bytes and the IHDR chunk 25 (4 length, 4 type, 13 data, 4
    // checksum), so byte 33 is the first place after IHDR. The frame chunk has to come before the
    // pixel data to mark an animation.
    bytes.insert(8 + 25, chunk);
    // Reading left the position at the end; without the seek the patched bytes would be appended
    // to the old ones.
    file.seek(0);
    file.write(bytes);
}

// The checksum PNG uses for its chunks, worked out bit by bit without a table, which is quick
// enough for the 17 bytes it gets here.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        // Subtracting the low bit from 0 gives a mask of all ones when the bit is set and 0
        // otherwise, so the polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Goes through text: 30000 is 7530 in hexadecimal, padded to 00007530, which gives the bytes 00 00
// 75 30. The padding keeps the result at four bytes for small values too.
QByteArray bigEndian(quint32 value)
{
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(8, '0'));
}

// A PNG of a few hundred bytes whose header claims width × height: the decompression bomb.
void makeClaimingPng(const QString& path, quint32 width, quint32 height)
{
    texture(16, 16).pngsave(name(path).c_str());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The checksum covers the type and the data but not the length, so both are built as one
    // piece. The last 5 bytes, from bit depth to interlacing, start at byte 24 and are kept from
    // the real picture.
    const QByteArray header = "IHDR" + bigEndian(width) + bigEndian(height) + bytes.mid(8 + 16, 5);
    // Byte 12 follows the signature and the length field. Old and new pieces are both 17 bytes
    // long, so nothing after them moves and the length field stays true.
    bytes.replace(8 + 4, 17, header);
    // IHDR is a critical chunk: with a stale checksum a decoder could reject the file as damaged,
    // and the size check would never be reached.
    bytes.replace(8 + 4 + 17, 4, bigEndian(crc32Of(header)));
    file.seek(0);
    file.write(bytes);
}

// The first share of a file: a download or copy that stopped part-way.
void cutShort(const QString& path, double share)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cuts at the end and rounds down to whole bytes: 1001 bytes at 0.6 keep the first 600. The
    // header survives, so the damage shows only once the pixels are read.
    ASSERT_TRUE(file.resize(qint64(file.size() * share)));
}

} // namespace

TEST(OpenImageSource, RefusesAPictureOverThePixelLimitBeforeDecodingIt)
{
    PictureWorld world;
    // 900 million pixels are claimed, with the data of a 16 × 16 picture behind them.
    makeClaimingPng(world.in("bomb.png"), 30000, 30000);
    // 4096 × 65537 is 268,439,552 pixels, a single row more than 2^28, so this one tests the edge
    // of the limit where the first is far beyond it.
    makeClaimingPng(world.in("tall.png"), 4096, 65537); // just over the limit
    const QString tooLarge = localize("This picture is too large to open");
    for (const char* file : {"bomb.png", "tall.png"}) {
        const QString path = world.in(file);
        // The tools below are asked one by one because each takes a path of its own and has to
        // refuse with this same message, not with the one for unreadable files.
        EXPECT_EQ(failureOf([&] { openImageSource(path); }), tooLarge) << file;
        EXPECT_EQ(failureOf([&] { convertImage(world.ctx, path, ImageFormat::heic); }), tooLarge) << file;
        EXPECT_EQ(failureOf([&] { compressImage(world.ctx, path, ImageQuality::small); }), tooLarge) << file;
        EXPECT_EQ(failureOf([&] { removeBackground(world.ctx, path); }), tooLarge) << file;
        EXPECT_EQ(failureOf([&] { readText(world.ctx, path); }), tooLarge) << file;
        EXPECT_EQ(failureOf([&] { readCode(world.ctx, path); }), tooLarge) << file;
        // This call reports the refusal through its return value, not through an error.
        EXPECT_FALSE(platform::decodeUpright(path)) << file;
    }
    EXPECT_TRUE(world.temporaries().isEmpty());
}

TEST(ConvertImage, RefusesAPictureCutShort)
{
    PictureWorld world;
    texture(600, 400).jpegsave(name(world.in("cut.jpg")).c_str());
    texture(600, 400).pngsave(name(world.in("cut.png")).c_str());
    // Decoders may be lenient here: libjpeg, for one, can fill the missing rows and only warn. The
    // test demands an error, so that a half-empty picture is never passed off as a result.
    cutShort(world.in("cut.jpg"), 0.6);
    cutShort(world.in("cut.png"), 0.6);
    const QString unreadable = localize("This file can't be read");
    for (const char* file : {"cut.jpg", "cut.png"}) {
        // The list includes the source's own format, so converting a JPEG to JPEG or a PNG to PNG
        // must notice the damage as well.
        for (const ImageFormat format : {ImageFormat::jpg, ImageFormat::png, ImageFormat::heic})
            EXPECT_EQ(failureOf([&] { convertImage(world.ctx, world.in(file), format); }), unreadable) << file;
        for (const ImageQuality quality : {ImageQuality::small, ImageQuality::best})
            EXPECT_EQ(failureOf([&] { compressImage(world.ctx, world.in(file), quality); }), unreadable) << file;
        EXPECT_EQ(failureOf([&] { loadPicture(world.in(file)); }), unreadable) << file;
    }
    // The listing is sorted by name and would show any result placed beside the sources.
    EXPECT_EQ(world.inputs(), QStringList({"cut.jpg", "cut.png"}));
    EXPECT_TRUE(world.temporaries().isEmpty());
}

TEST(ConvertImage, PlacesNothingWhenTheDiskIsFull)
{
    PictureWorld world;
    test::SmallDisk disk(48 * 1024);
    REQUIRE_RUNNING(disk);
    // Only the temporary folder moves to the small disk; the sources stay where there is room. The
    // failure therefore has to come from writing the intermediate result.
    world.ctx.temporaryFolder = disk.path();
    texture(1200, 900).jpegsave(name(world.in("photo.jpg")).c_str(), VImage::option()->set("Q", 95));
    texture(1200, 900).pngsave(name(world.in("plain.png")).c_str());
    const QString notSaved = localize("The result couldn't be saved");
    for (const ImageFormat format : {ImageFormat::heic, ImageFormat::png, ImageFormat::jpg})
        EXPECT_EQ(failureOf([&] { convertImage(world.ctx, world.in("photo.jpg"), format); }), notSaved);
    EXPECT_EQ(failureOf([&] { convertImage(world.ctx, world.in("plain.png"), ImageFormat::heic); }), notSaved);
    // Neither a partial result beside the sources nor, in the next check, a leftover on the full
    // disk is accepted.
    EXPECT_EQ(world.inputs(), QStringList({"photo.jpg", "plain.png"}));
    EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST(OpenImageSource, RefusesAnimatedAndUnreadablePictures)
{
    PictureWorld world;
    const QString animated = localize("Animated images aren't supported yet");
    const QString unreadable = localize("This file can't be read");
    // What failureOf gives when nothing was thrown, so pictures that open fit in the same table as
    // those refused.
    const QString opens = QStringLiteral("(no failure)");

    writeGif(world.in("two.gif"), 2);
    writeGif(world.in("one.gif"), 1);
    makeAnimatedPng(world.in("moving.png"));
    // Two frames are stacked into a 40 × 60 strip, and a page height of 30 tells the encoder to
    // cut it into two.
    VImage::arrayjoin({texture(40, 30), texture(40, 30)}, VImage::option()->set("across", 1))
        .copy()
        .webpsave(name(world.in("two.webp")).c_str(), VImage::option()->set("page_height", 30));
    VImage tiff = VImage::arrayjoin({texture(40, 30), texture(40, 30)}, VImage::option()->set("across", 1)).copy();
    // Here the page height travels as metadata and gives two TIFF pages. Pages are not frames: the
    // table expects this file to open.
    tiff.set("page-height", 30);
    tiff.tiffsave(name(world.in("pages.tiff")).c_str());
    QFile junk(world.in("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
    junk.close();

    // A single-frame GIF opens, so the number of frames decides, not the file type. The last entry
    // is never created: a missing file gives the same message as an unreadable one.
    const struct {
        const char* file;
        QString error;
    } cases[] = {{"two.gif", animated}, {"one.gif", opens},       {"moving.png", animated},   {"two.webp", animated},
                 {"pages.tiff", opens}, {"junk.jpg", unreadable}, {"missing.png", unreadable}};
    for (const auto& c : cases) EXPECT_EQ(failureOf([&] { openImageSource(world.in(c.file)); }), c.error) << c.file;

    // The tools refuse the same way and leave nothing behind.
    EXPECT_EQ(failureOf([&] { convertImage(world.ctx, world.in("two.gif"), ImageFormat::png); }), animated);
    EXPECT_EQ(failureOf([&] { compressImage(world.ctx, world.in("two.gif"), ImageQuality::small); }), animated);
    // Six files were made above, missing.png not being one of them; a seventh would be a result
    // that should not exist.
    EXPECT_EQ(world.inputs().size(), 6);
}

TEST(HasTransparency, OnlyAlphaBelow250Counts)
{
    const struct {
        QImage::Format format;
        int alpha; // of one pixel; the rest are opaque
        bool transparent;
    } cases[] = {{QImage::Format_RGB32, 255, false},
                 {QImage::Format_ARGB32, 255, false},
                 {QImage::Format_ARGB32, 250, false},
                 {QImage::Format_ARGB32, 249, true},
                 {QImage::Format_ARGB32, 0, true}};
    for (const auto& c : cases) {
        QImage image(30, 20, c.format);
        image.fill(Qt::red);
        // One pixel of 600, away from the edges and corners, so looking at a sample or at the
        // border only would miss it.
        image.setPixelColor(17, 11, QColor(255, 0, 0, c.alpha));
        EXPECT_EQ(hasTransparency(image), c.transparent) << c.alpha;
        // The same pixels in the platform's own picture type must get the same answer.
        EXPECT_EQ(hasTransparency(platform::fromImage(image)), c.transparent) << c.alpha;
    }
}

TEST(ConvertImage, TransparentPngBecomesWhiteInJpegAndStaysClearInHeic)
{
    PictureWorld world;
    // The left half, 100 of 200 columns, is clear and the right half opaque; the points read below
    // at x = 50 and x = 150 lie in the middle of each.
    withClearArea(texture(200, 100, 4), 0, 0, 100, 100).pngsave(name(world.in("logo.png")).c_str());

    const QString jpeg = convertImage(world.ctx, world.in("logo.png"), ImageFormat::jpg);
    EXPECT_EQ(jpeg, world.in("logo.jpg"));
    const VImage flat = opened(jpeg);
    EXPECT_EQ(flat.bands(), 3);
    // JPEG is lossy, hence 250 and not 255. Had the alpha simply been dropped, red at x = 50 would
    // be about 50 × 255 / 200 = 64.
    for (int band = 0; band < 3; ++band) EXPECT_GE(at(flat, 50, 50, band), 250) << band;

    const QString heic = convertImage(world.ctx, world.in("logo.png"), ImageFormat::heic);
    EXPECT_EQ(heic, world.in("logo.heic"));
    const VImage clear = opened(heic);
    ASSERT_EQ(clear.bands(), 4);
    // The alpha goes through lossy coding too, so both halves get a margin instead of exactly 0
    // and 255.
    EXPECT_LT(at(clear, 50, 50, 3), 10);
    EXPECT_GT(at(clear, 150, 50, 3), 245);

    // A second conversion never replaces the first.
    EXPECT_EQ(convertImage(world.ctx, world.in("logo.png"), ImageFormat::jpg), world.in("logo 2.jpg"));
}

// Formats that libvips reads only through ImageMagick's file loader, which has no source form.
// Names with loader options in brackets must still never pass them.
TEST(ConvertImage, BmpIcoTgaAndPsdPicturesConvert)
{
    PictureWorld world;
    const VImage picture = texture(64, 48);
    for (const char* format : {"bmp", "ico", "tga", "psd"}) {
        SCOPED_TRACE(format);
        const QString path = world.in(QStringLiteral("picture [%1].%1").arg(QLatin1String(format)));
        // The format is named outright, so the encoder doesn't depend on the ending of the
        // bracketed file name.
        picture.magicksave(name(path).c_str(), VImage::option()->set("format", format));
        ASSERT_TRUE(QFileInfo::exists(path));
        const QString png = convertImage(world.ctx, path, ImageFormat::png);
        EXPECT_EQ(QFileInfo(png).fileName(), QStringLiteral("picture [%1].png").arg(QLatin1String(format)));
        const VImage read = opened(png);
        EXPECT_EQ(read.width(), 64);
        EXPECT_EQ(read.height(), 48);
        // The red ramp runs left to right: the picture itself came through, not a blank.
        EXPECT_LT(at(read, 2, 24, 0), 40);
        // The ramp gives 61 × 255 / 64, about 243, here and about 8 at x = 2. A mirrored picture
        // would fail both bounds.
        EXPECT_GT(at(read, 61, 24, 0), 200);
    }
    EXPECT_TRUE(world.temporaries().isEmpty());

    // Content decides, never the name: a text named like a bitmap is no picture.
    QFile fake(world.in("notes.bmp"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The text starts like PostScript, which ImageMagick knows as a format of its own, so this
    // also shows that such content isn't let in under a bitmap's name.
    fake.write("%!PS-Adobe-3.0\nshowpage\n");
    fake.close();
    EXPECT_EQ(failureOf([&] { convertImage(world.ctx, world.in("notes.bmp"), ImageFormat::png); }),
              "This file can't be read");
}

TEST(ConvertImage, OrientedPhotoComesOutUprightWithItsMetadata)
{
    PictureWorld world;
    // Stored 300 × 200 with the tag "turn 90° clockwise to show": upright it is 200 × 300, and
    // its top-left corner (red in the stored pixels) shows at the top-right.
    VImage stored = texture(300, 200).copy();
    // Drawing changes the pixels in place, which is why the texture was copied first.
    stored.draw_rect({255, 0, 0}, 0, 0, 40, 40, VImage::option()->set("fill", true));
    stored.set("orientation", 6);
    stored.set("exif-ifd0-Make", "Kestrove Camera");
    stored.set("exif-ifd3-GPSLatitudeRef", "N");
    stored.jpegsave(name(world.in("photo.jpg")).c_str(), VImage::option()->set("Q", 95));

    for (const ImageFormat format : {ImageFormat::png, ImageFormat::heic}) {
        const QString result = convertImage(world.ctx, world.in("photo.jpg"), format);
        const VImage image = opened(result);
        EXPECT_EQ(image.width(), 200) << result.toStdString();
        EXPECT_EQ(image.height(), 300);
        // Upright (190, 10) comes from stored (10, 9), inside the red square. Left unturned, the
        // point would show red of about 161, and turned the wrong way it would show strong green.
        EXPECT_GT(at(image, 190, 10, 0), 200);
        EXPECT_LT(at(image, 190, 10, 1), 60);
        // libvips appends the type and length to an EXIF value when giving it as text, so only the
        // beginning can be compared.
        EXPECT_TRUE(field(result, "exif-ifd0-Make").startsWith("Kestrove Camera")) << result.toStdString();
        EXPECT_TRUE(field(result, "exif-ifd3-GPSLatitudeRef").startsWith("N"));
        const QString orientation = field(result, "orientation");
        // The pixels are already turned, so a remaining tag of 6 would make a viewer turn them a
        // second time.
        EXPECT_TRUE(orientation.isEmpty() || orientation == "1") << orientation.toStdString();
    }

    // A HEIC that libheif has already turned keeps its look in a JPEG: its camera's EXIF tag
    // does not turn it again.
    stored.heifsave(name(world.in("camera.heic")).c_str());
    const QString jpeg = convertImage(world.ctx, world.in("camera.heic"), ImageFormat::jpg);
    // autorot follows the tag as a viewer would. If the 6 had survived into the JPEG, the size
    // would come out as 200 × 300.
    const VImage shown = opened(jpeg).autorot();
    EXPECT_EQ(shown.width(), 300);
    EXPECT_EQ(shown.height(), 200);
}

TEST(ConvertImage, AHeicWithoutDetailsGainsNoneInAJpeg)
{
    PictureWorld world;
    // As the app writes a HEIC whose details it dropped: pixels and nothing else.
    const QString heic =
        writeImage(world.ctx, platform::withoutMetadata(platform::fromImage(QImage(64, 48, QImage::Format_RGB32))),
                   ImageFormat::heic, 0.9);
    // Without this the test could pass for the wrong reason or fail for one unrelated to the
    // conversion: the source must really have no metadata.
    ASSERT_FALSE(platform::decodePicture(heic)->hasMetadata());
    const QString jpeg = convertImage(world.ctx, heic, ImageFormat::jpg);
    EXPECT_FALSE(platform::decodePicture(jpeg)->hasMetadata());
    // Asks libvips as well, independently of the app's own decoder; 0 means the field doesn't
    // exist.
    EXPECT_EQ(opened(jpeg).get_typeof("exif-data"), 0u);
}

TEST(CompressImage, SizesFormatsAndNames)
{
    PictureWorld world;
    texture(4000, 3000).jpegsave(name(world.in("big.jpg")).c_str(), VImage::option()->set("Q", 95));
    texture(1000, 800).jpegsave(name(world.in("mid.jpg")).c_str(), VImage::option()->set("Q", 95));
    texture(800, 600).pngsave(name(world.in("flat.png")).c_str());
    withClearArea(texture(800, 600, 4), 0, 0, 200, 200).pngsave(name(world.in("clear.png")).c_str());
    texture(1800, 1200).heifsave(name(world.in("phone.heic")).c_str(), VImage::option()->set("Q", 90));

    const struct {
        const char* file;
        ImageQuality quality;
        const char* result;
        int width, height;
    } cases[] = {{"big.jpg", ImageQuality::small, "big compressed.jpg", 1600, 1200},
                 {"mid.jpg", ImageQuality::medium, "mid compressed.jpg", 1000, 800},
                 {"flat.png", ImageQuality::best, "flat compressed.jpg", 800, 600},
                 {"clear.png", ImageQuality::small, "clear compressed.heic", 800, 600},
                 {"phone.heic", ImageQuality::small, "phone compressed.heic", 1600, 1067}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString result = compressImage(world.ctx, world.in(c.file), c.quality);
        EXPECT_EQ(result, world.in(c.result));
        const VImage image = opened(result);
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // The saving has to be worthwhile: from a source of 1,000,000 bytes the result must stay
        // below 970,000.
        EXPECT_LT(QFileInfo(result).size(), QFileInfo(world.in(c.file)).size() * 0.97);
    }
    // This picture wasn't scaled, so (50, 50) still lies in the 200 × 200 clear corner.
    EXPECT_LT(at(opened(world.in("clear compressed.heic")), 50, 50, 3), 10);
    EXPECT_TRUE(world.temporaries().isEmpty());
}

TEST(CompressImage, DropsCameraDataAndPlaceButKeepsTheColourProfile)
{
    PictureWorld world;
    VImage photo = texture(2400, 1800).copy();
    photo.set("orientation", 6);
    photo.set("exif-ifd0-Make", "Kestrove Camera");
    photo.set("exif-ifd3-GPSLatitudeRef", "N");
    const QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
    vips_image_set_blob_copy(photo.get_image(), "xmp-data", xmp.constData(), size_t(xmp.size()));
    // A profile other than sRGB, so that a default one put in its place would be noticed by the
    // byte comparison below.
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    vips_image_set_blob_copy(photo.get_image(), "icc-profile-data", icc.constData(), size_t(icc.size()));
    photo.jpegsave(name(world.in("trip.jpg")).c_str(), VImage::option()->set("Q", 95));
    // Makes sure the place really reached the file; otherwise its absence from the result would
    // prove nothing.
    ASSERT_FALSE(field(world.in("trip.jpg"), "exif-ifd3-GPSLatitudeRef").isEmpty());

    const QString result = compressImage(world.ctx, world.in("trip.jpg"), ImageQuality::small);
    const VImage image = opened(result);
    EXPECT_EQ(image.get_typeof("exif-data"), 0u);
    EXPECT_EQ(image.get_typeof("xmp-data"), 0u);
    EXPECT_TRUE(field(result, "exif-ifd3-GPSLatitudeRef").isEmpty());
    ASSERT_NE(image.get_typeof("icc-profile-data"), 0u);
    size_t length = 0;
    // The bytes belong to the image, which has to stay alive until they are compared.
    const void* kept = image.get_blob("icc-profile-data", &length);
    EXPECT_EQ(QByteArray(static_cast<const char*>(kept), qsizetype(length)), icc);
    // Turned upright while decoding, since the tag that said how is gone.
    EXPECT_EQ(image.width(), 1200);
    // Upright the photo is 1800 × 2400, and its longer side goes down to 1600, so the shorter
    // becomes 1200.
    EXPECT_EQ(image.height(), 1600);

    // The same for a transparent picture, which becomes a HEIC.
    VImage logo = withClearArea(texture(900, 600, 4), 0, 0, 100, 100).copy();
    size_t exifLength = 0;
    const VImage trip = opened(world.in("trip.jpg"));
    // The EXIF block is taken from the JPEG written above instead of being built by hand; the tag
    // for turning comes along with it.
    const void* exif = trip.get_blob("exif-data", &exifLength);
    vips_image_set_blob_copy(logo.get_image(), "exif-data", exif, exifLength);
    vips_image_set_blob_copy(logo.get_image(), "icc-profile-data", icc.constData(), size_t(icc.size()));
    logo.pngsave(name(world.in("logo.png")).c_str());
    ASSERT_FALSE(field(world.in("logo.png"), "exif-ifd0-Make").isEmpty());
    const VImage heic = opened(compressImage(world.ctx, world.in("logo.png"), ImageQuality::small));
    EXPECT_EQ(heic.get_typeof("exif-data"), 0u);
    ASSERT_NE(heic.get_typeof("icc-profile-data"), 0u);
    kept = heic.get_blob("icc-profile-data", &length);
    EXPECT_EQ(QByteArray(static_cast<const char*>(kept), qsizetype(length)), icc);
    // The borrowed EXIF said "turn 90° clockwise": the clear corner is now the top-right one.
    EXPECT_EQ(heic.width(), 600);
    // Upright the logo is 600 × 900, below the size limit, so its clear corner covers x from 500
    // to 599 and y from 0 to 99.
    EXPECT_LT(at(heic, 550, 50, 3), 10);
    EXPECT_GT(at(heic, 50, 50, 3), 245);
}

TEST(CompressImage, KeepsNothingThatIsNotClearlySmaller)
{
    PictureWorld world;
    // Quality 20 has already thrown most detail away, so encoding again at the best quality can't
    // gain enough. The refusal must leave the source alone and discard the attempt.
    texture(300, 200).jpegsave(name(world.in("tiny.jpg")).c_str(), VImage::option()->set("Q", 20));
    EXPECT_EQ(failureOf([&] { compressImage(world.ctx, world.in("tiny.jpg"), ImageQuality::best); }),
              localize("Already as small as it gets"));
    EXPECT_EQ(world.inputs(), QStringList{"tiny.jpg"});
    EXPECT_TRUE(world.temporaries().isEmpty());
}

TEST(LoadPicture, ResultFormatFollowsTheSourceAndItsTransparency)
{
    PictureWorld world;
    texture(60, 40).jpegsave(name(world.in("a.jpg")).c_str());
    texture(60, 40).pngsave(name(world.in("b.png")).c_str());
    texture(60, 40).heifsave(name(world.in("c.heic")).c_str());
    texture(60, 40).tiffsave(name(world.in("d.tiff")).c_str());
    withClearArea(texture(60, 40, 4), 0, 0, 5, 5).tiffsave(name(world.in("e.tiff")).c_str());
    withClearArea(texture(60, 40, 4), 0, 0, 5, 5).gifsave(name(world.in("f.gif")).c_str());
    // AVIF shares the HEIF container, so the same saver writes it with another compression.
    texture(60, 40).heifsave(name(world.in("g.avif")).c_str(),
                             VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
    texture(60, 40, 4).pngsave(name(world.in("h.png")).c_str());

    const struct {
        const char* file;
        ImageFormat format;
    } cases[] = {{"a.jpg", ImageFormat::jpg},  {"b.png", ImageFormat::png},  {"c.heic", ImageFormat::heic},
                 {"d.tiff", ImageFormat::jpg}, {"e.tiff", ImageFormat::png}, {"f.gif", ImageFormat::png},
                 {"g.avif", ImageFormat::jpg}, {"h.png", ImageFormat::png}};
    for (const auto& c : cases) {
        const LoadedPicture loaded = loadPicture(world.in(c.file));
        EXPECT_EQ(loaded.format, c.format) << c.file;
        EXPECT_EQ(loaded.image.size(), QSize(60, 40)) << c.file;
    }

    VImage turned = texture(60, 40).copy();
    // 8 stands for a quarter turn the other way from 6, so width and height must swap on loading.
    turned.set("orientation", 8);
    turned.jpegsave(name(world.in("turned.jpg")).c_str());
    EXPECT_EQ(loadPicture(world.in("turned.jpg")).image.size(), QSize(40, 60));
}

TEST(DownscaleImage, ShrinksToTheLongerSideAndNeverEnlarges)
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_EQ(downscaleImage(image, 100).size(), QSize(100, 50));
    // Half of 333 is 166.5, and the expected height is 166, not 167.
    EXPECT_EQ(downscaleImage(image, 333).size(), QSize(333, 166));
    EXPECT_EQ(downscaleImage(image, 1000).size(), QSize(1000, 500));
    EXPECT_EQ(downscaleImage(image, 5000).size(), QSize(1000, 500));
    // Neither side may reach 0, even when the requested length is below one pixel.
    EXPECT_EQ(downscaleImage(image, 0.5).size(), QSize(1, 1));
}

TEST(MakeBitmapContext, RefusesEmptySizesAndFollowsRgbColourSpaces)
{
    QImage p3(10, 10, QImage::Format_RGB32);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // The third argument lends only its colour space: the 10 × 10 picture has no say in the 4 × 3
    // size. A null picture falls back to sRGB in the next check.
    EXPECT_EQ(makeBitmapContext(4, 3, p3).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(makeBitmapContext(4, 3, QImage()).colorSpace(), QColorSpace(QColorSpace::SRgb));
    // A new bitmap starts out clear, so whatever isn't drawn on stays transparent.
    EXPECT_EQ(makeBitmapContext(4, 3, QImage()).pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(failureOf([] { makeBitmapContext(0, 3, QImage()); }), localize("This file can't be read"));
    EXPECT_EQ(failureOf([] { makeBitmapContext(3, -1, QImage()); }), localize("This file can't be read"));
}

namespace {

// A photo-like scene: a coloured subject on a busy, textured background.
VImage scene(int width, int height, const std::function<void(QPainter&)>& subject)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // The fixed seed gives the same background in each run, which keeps the mask checks
    // repeatable.
    QRandomGenerator random(7);
    for (int y = 0; y < height; y += 8)
        for (int x = 0; x < width; x += 8) {
            // Grey runs from 120 to 179, green differs from it by -10 to 9 and blue is 20 lower,
            // so neighbouring blocks vary but stay dull next to the subject.
            const int grey = 120 + int(random.bounded(60));
            painter.fillRect(x, y, 8, 8, QColor(grey, grey - 10 + int(random.bounded(20)), grey - 20));
        }
    painter.setRenderHint(QPainter::Antialiasing);
    subject(painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    // Through memory, not a file: tests run side by side and must not share a path.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // libvips doesn't copy the buffer it reads from and decodes late. copy_memory forces the
    // pixels out while the byte array still exists; without it the returned picture would read
    // freed memory.
    return VImage::new_from_buffer(png.constData(), size_t(png.size()), "").copy_memory();
}

double alphaAt(const VImage& image, int x, int y)
{
    // Takes the last band as alpha, so callers must pass a picture that has one; with three bands
    // this would read blue.
    return at(image, x, y, image.bands() - 1);
}

} // namespace

TEST(RemoveBackground, KeepsTheSubjectAndClearsTheTexture)
{
    PictureWorld world;
    scene(640, 480, [](QPainter& p) {
        p.setBrush(QColor(220, 30, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(320, 240), 130, 110);
    }).jpegsave(name(world.in("ball.jpg")).c_str(), VImage::option()->set("Q", 92));

    const QString result = removeBackground(world.ctx, world.in("ball.jpg"));
    EXPECT_EQ(result, world.in("ball no background.png"));
    const VImage cut = opened(result);
    ASSERT_EQ(cut.bands(), 4);
    EXPECT_EQ(cut.width(), 640);
    EXPECT_GT(alphaAt(cut, 320, 240), 250);
    // The disc spans x from 190 to 450 and y from 130 to 350. This point is 30 pixels inside its
    // left edge, and the one at y = 400 is 50 below its bottom.
    EXPECT_GT(alphaAt(cut, 220, 240), 250);
    EXPECT_LT(alphaAt(cut, 20, 20), 5);
    EXPECT_LT(alphaAt(cut, 600, 450), 5);
    EXPECT_LT(alphaAt(cut, 320, 400), 5);

    // How well the mask fits the disc: the share of pixels on the right side of its edge.
    const QImage pixels(result);
    ASSERT_EQ(pixels.size(), QSize(640, 480));
    int right = 0, total = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) {
            // Scaling by the radii turns the ellipse into a unit circle: (450, 240) gives exactly
            // 1 and counts as outside.
            const double dx = (x - 320) / 130.0, dy = (y - 240) / 110.0;
            const bool inside = dx * dx + dy * dy < 1;
            // The comparison adds 1 when mask and disc agree, inside or outside alike, with an
            // alpha of 127 as the dividing line.
            right += (pixels.pixelColor(x, y).alpha() > 127) == inside;
            ++total;
        }
    // Every second row and column makes 76,800 samples, so fewer than 768 may be wrong, which
    // leaves room for the soft edge.
    EXPECT_GT(double(right) / total, 0.99);
}

TEST(RemoveBackground, TurnsSidewaysPhotosUprightFirst)
{
    PictureWorld world;
    // Stored as a landscape 480 × 320 with the tag "turn 90° clockwise": upright 320 × 480, the
    // green square sits in the upper half.
    VImage upright = scene(320, 480, [](QPainter& p) { p.fillRect(90, 80, 140, 140, QColor(40, 180, 60)); });
    // Turning by 270° clockwise undoes in advance the 90° that the tag asks for.
    VImage stored = upright.rot(VIPS_ANGLE_D270).copy();
    stored.set("orientation", 6);
    stored.jpegsave(name(world.in("sideways.jpg")).c_str(), VImage::option()->set("Q", 92));

    const VImage cut = opened(removeBackground(world.ctx, world.in("sideways.jpg")));
    EXPECT_EQ(cut.width(), 320);
    EXPECT_EQ(cut.height(), 480);
    // The middle of the square, which spans x from 90 to 229 and y from 80 to 219; (160, 400) is
    // background below it.
    EXPECT_GT(alphaAt(cut, 160, 150), 250);
    EXPECT_LT(alphaAt(cut, 160, 400), 5);
}

TEST(RemoveBackground, NoSubjectInAnEvenPicture)
{
    PictureWorld world;
    // The black picture only lends its size; the constant gives three equal bands of 128.
    VImage::black(400, 300)
        .new_from_image({128, 128, 128})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(name(world.in("grey.jpg")).c_str());
    EXPECT_EQ(failureOf([&] { removeBackground(world.ctx, world.in("grey.jpg")); }),
              localize("No clear subject found"));
    // The same busy background with nothing drawn on it: texture alone must not be taken for a
    // subject.
    scene(400, 300, [](QPainter&) {}).jpegsave(name(world.in("texture.jpg")).c_str());
    EXPECT_EQ(failureOf([&] { removeBackground(world.ctx, world.in("texture.jpg")); }),
              localize("No clear subject found"));
    writeGif(world.in("moving.gif"), 2);
    EXPECT_EQ(failureOf([&] { removeBackground(world.ctx, world.in("moving.gif")); }),
              localize("Animated images aren't supported yet"));
    EXPECT_EQ(world.inputs(), (QStringList{"grey.jpg", "moving.gif", "texture.jpg"}));
}
