/*
 * Follows a recipe step from its stored text value to the tool call it causes, then runs two of
 * the picture tools on real files. The parsing test fixes which texts count as numbers, and the
 * dispatch tests hand runRecipeStep a FakeSteps whose call log is compared as text. The tests for
 * shrinkToLongestSide and stripDetails write pictures with libvips and read back size, format,
 * metadata and single pixels of the result. Errors count as results too: a ToolError carries a
 * reason that callers can tell apart, and other failures are compared by their text.
 */
#include "RecipeFixtures.h"

#include "platform/images/Images.h"
#include "recipes/RecipeSteps.h"
#include "support/Failures.h"
#include "tools/PictureFixtures.h"

#include <limits>

using namespace kestrove;
using namespace kestrove::recipes_test;
using kestrove::fixtures::field;
using kestrove::fixtures::name;
using kestrove::fixtures::opened;
using kestrove::fixtures::texture;
using kestrove::testing::failureOf;
using SK = RecipeStep::Kind;

TEST(ParseStepNumber, ReadsASignedWholeNumberAndNothingElse)
{
    // Both ends of the 64-bit range must still parse, and one step past either end must give no
    // number, neither a wrapped nor a clamped one.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        const char* value;
        std::optional<qint64> number;
    } cases[] = {
        {"1600", 1600},
        {"+25", 25},
        {"-800", -800},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1600", std::nullopt},
        {"1600 ", std::nullopt},
        {"16 00", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"2.0", std::nullopt},
        {"px", std::nullopt},
        {"\u0661\u0662", std::nullopt}, // digits of another script
    };
    // The last row holds digits outside ASCII, so the text has to be decoded as UTF-8; read as
    // Latin-1 it would become other characters and the row would test something else.
    for (const auto& c : cases) EXPECT_EQ(parseStepNumber(QString::fromUtf8(c.value)), c.number) << c.value;
}

TEST(RunRecipeStep, EachKindRunsItsToolWithTheArgumentOfItsValue)
{
    RecipeWorld world;
    const QString file = world.file("in.bin");
    FakeSteps fake;
    // Values that don't fit fall back to a default instead of failing: a resize that isn't a
    // positive number uses 1600, a fit uses 25 megabytes. Named choices match exactly, case
    // included, so "PNG" gives jpg and "2" is not "2.0". Audio rates aren't rounded to a neighbour
    // either: 65 gives medium, not small. A fit counts megabytes of 1,000,000 bytes, so 20 becomes
    // 20000000; 9223372036855 would become 9223372036855000000, which is above the 64-bit maximum
    // of 9223372036854775807.
    const struct {
        SK kind;
        const char* value;
        // The log entry expected for the call, without the file name, which the loop adds.
        const char* call;
    } cases[] = {
        {SK::resize, "1600", "shrinkToLongestSide(1600)"},
        {SK::resize, "800", "shrinkToLongestSide(800)"},
        {SK::resize, "", "shrinkToLongestSide(1600)"},
        {SK::resize, "big", "shrinkToLongestSide(1600)"},
        {SK::resize, "0", "shrinkToLongestSide(1600)"},
        {SK::resize, "-1200", "shrinkToLongestSide(1600)"},
        {SK::cutOut, "", "removeBackground"},
        {SK::details, "", "stripDetails"},
        {SK::convertImage, "jpg", "convertImage(jpg)"},
        {SK::convertImage, "png", "convertImage(png)"},
        {SK::convertImage, "PNG", "convertImage(jpg)"},
        {SK::convertImage, "heic", "convertImage(heic)"},
        {SK::convertImage, "", "convertImage(jpg)"},
        {SK::compressImage, "Small", "compressImage(small)"},
        {SK::compressImage, "small", "compressImage(medium)"},
        {SK::compressImage, "Best", "compressImage(best)"},
        {SK::compressImage, "", "compressImage(medium)"},
        {SK::searchable, "", "makeSearchable"},
        {SK::compressPDF, "", "compressPDF"},
        {SK::numbers, "", "numberPages"},
        {SK::pictures, "", "pagesToImages"},
        {SK::compressVideo, "1080p", "compressVideo(p1080)"},
        {SK::compressVideo, "480p", "compressVideo(p480)"},
        {SK::compressVideo, "4K", "compressVideo(p720)"},
        {SK::mute, "", "removeSound"},
        {SK::speedVideo, "0.5", "changeSpeed(half)"},
        {SK::speedVideo, "2.0", "changeSpeed(double)"},
        {SK::speedVideo, "2", "changeSpeed(faster)"},
        {SK::speedAudio, "0.5", "changeSpeed(half)"},
        {SK::speedAudio, "", "changeSpeed(faster)"},
        {SK::fit, "20", "fitVideo(20000000)"},
        {SK::fit, "", "fitVideo(25000000)"},
        {SK::fit, "0", "fitVideo(25000000)"},
        {SK::fit, "-10", "fitVideo(25000000)"},
        {SK::fit, "9223372036854", "fitVideo(9223372036854000000)"},
        // One more megabyte would not fit in 64 bits: no limit rather than a wrapped one.
        {SK::fit, "9223372036855", "fitVideo(9223372036854775807)"},
        {SK::gif, "", "makeGIF"},
        {SK::compressAudio, "64", "compressAudio(small)"},
        {SK::compressAudio, "96", "compressAudio(medium)"},
        {SK::compressAudio, "65", "compressAudio(medium)"},
        {SK::compressAudio, "128", "compressAudio(best)"},
        {SK::compressAudio, "", "compressAudio(medium)"},
        {SK::convertAudio, "wav", "convertAudio(wav)"},
        {SK::convertAudio, "aiff", "convertAudio(aiff)"},
        {SK::convertAudio, "flac", "convertAudio(flac)"},
        {SK::convertAudio, "FLAC", "convertAudio(m4a)"},
        {SK::convertAudio, "", "convertAudio(m4a)"},
    };
    // Gathers the kinds seen in the table, so that a kind added to allStepKinds() without a row
    // here makes the final check fail.
    QList<SK> covered;
    for (const auto& c : cases) {
        // One fake serves the whole table and its log keeps growing, so each row is judged by the
        // growth: exactly one more call.
        const qsizetype before = fake.calls().size();
        runRecipeStep(fake.tools, world.ctx, step(c.kind, QString::fromUtf8(c.value)), file);
        // Has to stop the test, since last() below may not be used on an empty list.
        ASSERT_EQ(fake.calls().size(), before + 1) << c.call;
        EXPECT_EQ(fake.calls().last(), QString::fromUtf8(c.call) + " in.bin") << storedText(c.kind).toStdString();
        // A kind can have several rows (resize has six), and counting it twice would spoil the
        // comparison of sizes at the end.
        if (!covered.contains(c.kind)) covered << c.kind;
    }
    EXPECT_EQ(covered.size(), allStepKinds().size());
}

TEST(RunRecipeStep, AToolErrorPassesThroughUnchanged)
{
    RecipeWorld world;
    FakeSteps fake;
    // Tools are named here as they appear in the call log, not by step kind.
    fake.nothingFor << "compressPDF";
    try {
        runRecipeStep(fake.tools, world.ctx, step(SK::compressPDF), world.file("scan.pdf"));
        // Without this the test would pass if the step swallowed the error and returned normally.
        FAIL() << "no failure";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.reason(), NothingToDo::alreadySmall);
    }
    // A failure with a text of its own arrives word for word. The mute step runs removeSound, and
    // that is the name in the message.
    EXPECT_EQ(failureOf([&] { runRecipeStep(fake.tools, world.ctx, step(SK::mute), world.file("bad.mov")); }),
              "Broken: removeSound");
}

namespace {

// An unreadable picture gives an invalid QSize, so a comparison with the expected size fails
// instead of reading from an empty result.
QSize sizeOf(const QString& path)
{
    const auto info = platform::readPictureInfo(path);
    return info ? QSize(info->width, info->height) : QSize();
}

} // namespace

TEST(ShrinkToLongestSide, MakesTheLongerSideThatLongOrHasNothingToDo)
{
    fixtures::PictureWorld world;
    texture(4000, 3000).jpegsave(name(world.in("wide.jpg")).c_str());
    texture(900, 1200).pngsave(name(world.in("tall.png")).c_str());
    texture(1600, 1200).jpegsave(name(world.in("exact.jpg")).c_str());

    // The longer side sets the factor: 1600 / 4000 = 0.4, and 3000 * 0.4 = 1200.
    const QString wide = shrinkToLongestSide(world.ctx, world.in("wide.jpg"), 1600);
    EXPECT_EQ(sizeOf(wide), QSize(1600, 1200));
    EXPECT_EQ(platform::readPictureInfo(wide)->type, platform::PictureType::jpeg);
    // In a tall picture the height is the longer side: 800 / 1200 is two thirds, which takes the
    // width from 900 to 600.
    EXPECT_EQ(sizeOf(shrinkToLongestSide(world.ctx, world.in("tall.png"), 800)), QSize(600, 800));

    // Equal counts as small enough.
    for (const char* file : {"tall.png", "exact.jpg"}) {
        try {
            // The longest side is 1200 in tall.png, below the limit, and exactly 1600 in
            // exact.jpg; neither may be enlarged or written again.
            shrinkToLongestSide(world.ctx, world.in(file), 1600);
            // Records the failure without leaving the test, so the second file is still tried.
            ADD_FAILURE() << file << " was resized";
        } catch (const ToolError& error) {
            EXPECT_EQ(error.reason(), NothingToDo::alreadySmall) << file;
            EXPECT_EQ(error.text(), "Already as small as it gets");
        }
    }
    // The name says JPEG but the content doesn't, so the failure has to come from reading the
    // data.
    writeFile(world.in("broken.jpg"), "not a picture");
    EXPECT_EQ(failureOf([&] { shrinkToLongestSide(world.ctx, world.in("broken.jpg"), 1600); }),
              "This file can't be read");
}

TEST(StripDetails, KeepsThePixelsAndFormatAndDropsEveryDetail)
{
    fixtures::PictureWorld world;
    // libvips images can be shared, so metadata is set on a copy of the header.
    vips::VImage photo = texture(300, 200).copy();
    photo.set("exif-ifd0-Make", "Kestrove Camera");
    photo.set("exif-ifd3-GPSLatitudeRef", "N");
    // Orientation 6 asks viewers to turn the picture 90° clockwise, so the stored 300 x 200 is
    // meant to be seen as 200 x 300.
    photo.set("orientation", 6);
    photo.jpegsave(name(world.in("trip.jpg")).c_str(), vips::VImage::option()->set("Q", 95));
    vips::VImage logo = fixtures::withClearArea(texture(120, 80, 4), 0, 0, 40, 40).copy();
    // The camera block of the photo, as a PNG carries it.
    size_t exifLength = 0;
    // Must stay alive while exif is in use: get_blob returns a pointer into memory the image owns.
    // The call that sets the blob on the logo makes its own copy.
    const vips::VImage tripImage = opened(world.in("trip.jpg"));
    const void* exif = tripImage.get_blob("exif-data", &exifLength);
    vips_image_set_blob_copy(logo.get_image(), "exif-data", exif, exifLength);
    logo.pngsave(name(world.in("logo.png")).c_str());
    // Guards the later check: if the PNG had carried no metadata to begin with, finding none
    // afterwards would prove nothing.
    ASSERT_TRUE(platform::decodePicture(world.in("logo.png"))->hasMetadata());

    const QString trip = stripDetails(world.ctx, world.in("trip.jpg"));
    EXPECT_EQ(QFileInfo(trip).fileName(), "trip clean.jpg");
    // Turned upright by its old tag, which went with the rest.
    EXPECT_EQ(sizeOf(trip), QSize(200, 300));
    EXPECT_FALSE(platform::decodePicture(trip)->hasMetadata());
    EXPECT_TRUE(field(trip, "exif-ifd3-GPSLatitudeRef").isEmpty());

    const QString clean = stripDetails(world.ctx, world.in("logo.png"));
    EXPECT_EQ(QFileInfo(clean).fileName(), "logo clean.png");
    const auto picture = platform::decodePicture(clean);
    EXPECT_FALSE(picture->hasMetadata());
    EXPECT_TRUE(picture->alphaChannel());
    // The borrowed block said "turn 90° clockwise": the clear corner is now the top-right one.
    EXPECT_EQ(sizeOf(clean), QSize(80, 120));
    // Turning 120 x 80 clockwise moves a pixel from (x, y) to (79 - y, x). So (70, 10) was (10,
    // 9), inside the clear 40 x 40 corner, and (10, 10) was (10, 69), outside it. Band 3 is the
    // alpha.
    EXPECT_LT(fixtures::at(opened(clean), 70, 10, 3), 5);
    EXPECT_GT(fixtures::at(opened(clean), 10, 10, 3), 250);
}
