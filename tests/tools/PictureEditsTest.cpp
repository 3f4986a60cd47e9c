/*
 * Runs the picture tools on generated pictures and PDFs and checks the names, sizes and pixels of
 * what they write. Inputs are saved into a PictureWorld, a tool is called with its context, and
 * the result is reopened through libvips or Qt. Colours are compared with a tolerance, because
 * JPEG and scaling shift them slightly, while sizes are exact and so pin down how fractions are
 * rounded. Results of one call stay in the folder for the next, so the order of calls decides some
 * names and counts.
 */
#include "tools/PictureEdits.h"

#include "PictureFixtures.h"
#include "core/Texts.h"
#include "tools/ToolError.h"

#include "support/BarePdf.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::fixtures;
using vips::VImage;

namespace {

// Left half red, right half blue.
VImage halves(int width, int height)
{
    // The blue half takes what the division leaves over, so odd widths still add up: 101 gives 50
    // red and 51 blue columns.
    const VImage red = VImage::black(width / 2, height).new_from_image({255, 0, 0});
    const VImage blue = VImage::black(width - width / 2, height).new_from_image({0, 0, 255});
    // The expand option lets the canvas grow to hold the blue half; without it, insert keeps the
    // red picture's size and cuts the blue off.
    return red
        .insert(blue.embed(0, 0, blue.width(), blue.height()), width / 2, 0, VImage::option()->set("expand", true))
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Compares only the bands listed in the colour, so an alpha band is ignored, but the image must
// have at least that many bands. A difference of exactly 40 still passes: 215 against 255 does,
// 214 doesn't.
bool near(const VImage& image, int x, int y, std::vector<double> colour)
{
    const auto pixel = image.getpoint(x, y);
    for (size_t band = 0; band < colour.size(); ++band)
        if (std::abs(pixel[band] - colour[band]) > 40) return false;
    return true;
}

} // namespace

TEST(ResizeImage, SizesAndNames)
{
    PictureWorld world;
    texture(101, 51).pngsave(name(world.in("odd.png")).c_str());
    texture(4000, 3000).jpegsave(name(world.in("big.jpg")).c_str());
    texture(200, 100).tiffsave(name(world.in("scan.tiff")).c_str());
    VImage turned = texture(300, 200).copy();
    // EXIF orientation 6 means the picture is shown turned by a quarter. The stored 300 by 200 is
    // seen as 200 by 300, so 50 percent must give 100 by 150, not 150 by 100.
    turned.set("orientation", 6);
    turned.set("exif-ifd0-Make", "Kestrove Camera");
    turned.jpegsave(name(world.in("turned.jpg")).c_str());

    // Halves round up: 50.5 by 25.5 becomes 51 by 26. No side falls below one pixel, not even for
    // width 0 or for 0.2 percent of 200, which is 0.4. The cases run in order in one folder, so
    // the second 1x1 result finds its name taken and gets \" 2\".
    const struct {
        const char* file;
        ResizeTarget target;
        const char* result;
        int width, height;
    } cases[] = {{"odd.png", ResizeTarget::percent(50), "odd 51x26.png", 51, 26},
                 {"big.jpg", ResizeTarget::width(1000), "big 1000x750.jpg", 1000, 750},
                 {"scan.tiff", ResizeTarget::width(0), "scan 1x1.jpg", 1, 1},
                 {"scan.tiff", ResizeTarget::percent(0.2), "scan 1x1 2.jpg", 1, 1},
                 {"scan.tiff", ResizeTarget::percent(150), "scan 300x150.jpg", 300, 150},
                 {"turned.jpg", ResizeTarget::percent(50), "turned 100x150.jpg", 100, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        const QString result = resizeImage(world.ctx, world.in(c.file), c.target);
        EXPECT_EQ(result, world.in(c.result));
        const VImage image = opened(result);
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
    }
    EXPECT_TRUE(field(world.in("turned 100x150.jpg"), "exif-ifd0-Make").isEmpty());

    // NaN compares false with everything, so an ordinary range check can let it through; the tool
    // has to refuse it.
    EXPECT_THROW(resizeImage(world.ctx, world.in("odd.png"), ResizeTarget::percent(std::nan(""))), ToolError);
}

TEST(CropImage, CutsTurnsAndCoversTheFrame)
{
    PictureWorld world;
    halves(200, 100).pngsave(name(world.in("halves.png")).c_str());

    // All of it at 0 degrees: the same pixels, named " cropped".
    const QString whole = cropImage(world.ctx, world.in("halves.png"), {});
    EXPECT_EQ(whole, world.in("halves cropped.png"));
    EXPECT_EQ((opened(whole) - opened(world.in("halves.png"))).abs().max(), 0);

    // The right half only: all blue.
    const VImage right = opened(cropImage(world.ctx, world.in("halves.png"), {QRectF(0.5, 0, 0.5, 1), 0}));
    EXPECT_EQ(right.width(), 100);
    EXPECT_EQ(right.height(), 100);
    // Samples close to both edges show that the cut falls exactly on the border between the
    // halves, with no red column left at the start.
    EXPECT_TRUE(near(right, 2, 50, {0, 0, 255}));
    EXPECT_TRUE(near(right, 97, 50, {0, 0, 255}));

    // Turned 90 degrees clockwise and enlarged twice: red (the left) comes to the top.
    const VImage turned = opened(cropImage(world.ctx, world.in("halves.png"), {QRectF(0, 0, 1, 1), 90}));
    // The frame keeps its 200 by 100 pixels. The turned picture is only 100 wide, so it is doubled
    // to 200 by 400 and its middle 100 rows are shown, which puts the border between red and blue
    // at half height.
    EXPECT_EQ(turned.width(), 200);
    EXPECT_EQ(turned.height(), 100);
    EXPECT_TRUE(near(turned, 100, 10, {255, 0, 0}));
    EXPECT_TRUE(near(turned, 100, 90, {0, 0, 255}));
    EXPECT_TRUE(near(turned, 2, 2, {255, 0, 0}));

    // Straightened by a small angle: no empty corners.
    VImage::black(300, 200)
        .new_from_image({0, 200, 0})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .pngsave(name(world.in("green.png")).c_str());
    const VImage straightened = opened(cropImage(world.ctx, world.in("green.png"), {QRectF(0, 0, 1, 1), -7}));
    for (const auto& [x, y] : {std::pair{0, 0}, {299, 0}, {0, 199}, {299, 199}})
        EXPECT_TRUE(near(straightened, x, y, {0, 200, 0})) << x << "," << y;
}

TEST(CropImage, StraightenScaleAndSizes)
{
    // The scale is the least enlargement at which the turned picture still covers its old frame. A
    // square at 45 degrees has to grow by the square root of two, and a 2 to 1 picture turned by a
    // quarter has to double.
    EXPECT_DOUBLE_EQ(straightenScale({200, 100}, 0), 1);
    EXPECT_NEAR(straightenScale({200, 100}, 90), 2, 1e-12);
    EXPECT_NEAR(straightenScale({200, 100}, -90), 2, 1e-12);
    EXPECT_NEAR(straightenScale({100, 100}, 45), std::sqrt(2.0), 1e-12);
    // 0.0001 of 200 is 0.02 of a pixel, which is raised to 1. The next line rounds halves up, as
    // resizing does.
    EXPECT_EQ(croppedSize({200, 100}, QRectF(0, 0, 0.0001, 0.5)), QSize(1, 50));
    EXPECT_EQ(croppedSize({101, 51}, QRectF(0, 0, 0.5, 0.5)), QSize(51, 26));
}

TEST(ImagesToPDF, OnePagePerPictureAt595PointsWide)
{
    PictureWorld world;
    texture(1000, 1000).jpegsave(name(world.in("first.jpg")).c_str());
    texture(1000, 2000).pngsave(name(world.in("tall.png")).c_str());
    withClearArea(texture(2000, 1000, 4), 0, 0, 10, 10).pngsave(name(world.in("wide.png")).c_str());

    const QString pdf = imagesToPDF(world.ctx, {world.in("first.jpg"), world.in("tall.png"), world.in("wide.png")});
    EXPECT_EQ(pdf, world.in("first.pdf"));
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    ASSERT_EQ(document.pageCount(), 3);
    EXPECT_EQ(document.pagePointSize(0), QSizeF(595, 595));
    EXPECT_EQ(document.pagePointSize(1), QSizeF(595, 1190));
    // The height follows from the width of 595: 1000 / 2000 of it is 297.5, which is rounded up to
    // 298.
    EXPECT_EQ(document.pagePointSize(2), QSizeF(595, 298));

    // The page shows the picture: the red-to-green texture runs left to right.
    const QImage page = document.render(0, QSize(200, 200));
    EXPECT_LT(page.pixelColor(5, 100).red(), 60);
    EXPECT_GT(page.pixelColor(195, 100).red(), 190);

    // A picture that can't be read stops it, and nothing is placed or left behind.
    EXPECT_THROW(imagesToPDF(world.ctx, {world.in("first.jpg"), world.in("missing.png")}), ToolError);
    // The four files are the three pictures and first.pdf from the successful call above, so the
    // failed call has added nothing.
    EXPECT_EQ(world.inputs().size(), 4);
    EXPECT_TRUE(world.temporaries().isEmpty());
}

namespace {

// A PDF written by hand, for what QPdfWriter can't make: turned pages.
void writePagesPdf(const QString& path, const QList<QByteArray>& pageEntries)
{
    // Objects are numbered by their place in this list, starting at 1: the catalog is 1, the page
    // tree 2, and the pages follow from 3. Two pages therefore give the kids \"3 0 R 4 0 R\", and
    // inserting an object earlier would break these references.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (qsizetype i = 0; i < pageEntries.size(); ++i) kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) + " >>";
    for (const QByteArray& entry : pageEntries) objects << "<< /Type /Page /Parent 2 0 R " + entry + " >>";
    kestrove::testing::writeBarePdf(path, objects);
}

} // namespace

TEST(PagesToImages, OnePicturePerPageAt150Dpi)
{
    PictureWorld world;
    {
        // The block closes the painter and then the writer, so the PDF is complete before it is
        // read.
        QPdfWriter writer(world.in("letter.pdf"));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 100, 100), Qt::red);
        writer.newPage();
        painter.fillRect(QRectF(495, 742, 100, 100), Qt::blue);
    }
    const QString folder = pagesToImages(world.ctx, world.in("letter.pdf"));
    EXPECT_EQ(folder, world.in("letter pictures"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Page 1.jpg", "Page 2.jpg"}));
    const VImage first = opened(folder + "/Page 1.jpg");
    // 595 points at 150 dots an inch are 1239.58 pixels and 842 are 1754.17; both are cut down,
    // not rounded to the nearest.
    EXPECT_EQ(first.width(), 1239);
    EXPECT_EQ(first.height(), 1754);
    EXPECT_TRUE(near(first, 50, 50, {255, 0, 0}));
    EXPECT_TRUE(near(first, 600, 900, {255, 255, 255}));
    // The blue square starts at 495, 742 points, about pixel 1031, 1546, so this sample lies well
    // inside it and shows that the second file holds the second page.
    EXPECT_TRUE(near(opened(folder + "/Page 2.jpg"), 1200, 1700, {0, 0, 255}));

    writePagesPdf(world.in("turned.pdf"), {"/MediaBox [0 0 595 842] /Rotate 90"});
    const VImage turned = opened(pagesToImages(world.ctx, world.in("turned.pdf")) + "/Page 1.jpg");
    // The quarter turn swaps the sides, so the picture follows the page as it is seen and not its
    // media box.
    EXPECT_EQ(turned.width(), 1754);
    EXPECT_EQ(turned.height(), 1239);

    EXPECT_TRUE(world.temporaries().isEmpty());
}
