/*
 * Checks the path of a drawn signature from raw strokes to a normalised shape and through a
 * private JSON file, and then the covering of spots in a picture. Strokes are scaled to a height
 * of 1 with the aspect kept beside them, which is the form that gets saved and loaded. Redaction
 * is checked on a colour gradient, where any pixel that was changed or left alone by mistake shows
 * up.
 */
#include "privacy/Redaction.h"
#include "privacy/Signature.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kestrove;

namespace {

QList<QPointF> line(std::initializer_list<QPointF> points)
{
    return QList<QPointF>(points);
}

PrivateSpot spot(PrivateKind kind, QRectF rect, bool hidden = true)
{
    return {QUuid::createUuid(), kind, rect, hidden};
}

// If stat fails, the zeroed struct yields 0, which matches none of the expected modes, so a
// missing file fails the check.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

// Four points are too few even when they spread 9 across, and a width of exactly 8 is refused
// while 8.5 passes.
TEST(SignatureTest, NormalisesADrawingOrRefusesOneTooSmall)
{
    EXPECT_FALSE(signatureFromStrokes({line({{0, 0}, {1, 1}}), line({{2, 2}, {9, 3}})}));  // four points
    EXPECT_FALSE(signatureFromStrokes({line({{0, 0}, {2, 1}, {4, 2}, {6, 1}, {8, 0}})}));  // 8 wide
    ASSERT_TRUE(signatureFromStrokes({line({{0, 0}, {2, 1}, {4, 2}, {6, 1}, {8.5, 0}})})); // 8.5 wide

    // A flat line has no height to divide by: the aspect stops at 8 and every y becomes 0.
    const auto flat = signatureFromStrokes({line({{10, 50}, {35, 50}, {60, 50}, {85, 50}, {110, 50}})});
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->aspect, 8);
    for (const QPointF& p : flat->strokes[0]) EXPECT_DOUBLE_EQ(p.y(), 0);

    // The aspect is 10 / 200 = 0.05, and the point at y = 200 lands on 1. An empty stroke keeps
    // its place in the list.
    const auto tall = signatureFromStrokes({line({{0, 0}, {10, 200}, {5, 100}}), {}, line({{0, 50}, {10, 60}})});
    ASSERT_TRUE(tall);
    EXPECT_DOUBLE_EQ(tall->aspect, 0.05);
    EXPECT_EQ(tall->strokes.size(), 3);
    EXPECT_TRUE(tall->strokes[1].isEmpty());
    EXPECT_DOUBLE_EQ(tall->strokes[0][1].y(), 1);
}

TEST(SignatureTest, StoredPrivatelyAndADamagedFileReadsAsNone)
{
    QTemporaryDir root;
    const QString path = root.filePath("Kestrove/signature.json");
    const Signature signature = *signatureFromStrokes({line({{0, 0}, {20, 10}, {40, 0}, {60, 10}, {80, 5}})});
    saveSignature(signature, path);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(root.filePath("Kestrove")), 0700u);
    EXPECT_EQ(loadSignature(path), signature);

    // Either order of the two members reads; a missing one does not.
    EXPECT_EQ(signatureFromJson(R"({"aspect":2.5,"strokes":[[[0,0],[1,1]]]})")->aspect, 2.5);
    EXPECT_FALSE(signatureFromJson(R"({"strokes":[[[0,0]]]})"));
    EXPECT_FALSE(signatureFromJson(R"({"strokes":[[[0,"x"]]],"aspect":1})"));

    // Opening for writing empties the file, leaving exactly the 9 bytes written here for the size
    // check at the end.
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();
    EXPECT_FALSE(loadSignature(path));
    EXPECT_EQ(QFile(path).size(), 9) << "reading never rewrites the file";
}

TEST(RedactionTest, FacesBecomeAMosaicOthersAFlatFillVisibleBoxesStay)
{
    QImage picture(600, 600, QImage::Format_RGB32);
    // Colour changes along both axes, so neighbouring blocks of the mosaic must differ.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x) picture.setPixelColor(x, y, QColor(x * 255 / 599, y * 255 / 599, 128));

    const QImage none = redact(picture, {spot(PrivateKind::email, {0, 0, 1, 1}, false)});
    EXPECT_EQ(none.convertToFormat(QImage::Format_RGB32), picture);

    const QImage faces = redact(picture, {spot(PrivateKind::face, {0, 0, 1, 1})});
    ASSERT_EQ(faces.size(), picture.size());
    // 36 flat blocks of 100 × 100 pixels.
    for (int cell = 0; cell < 6; ++cell) {
        const QPoint corner(cell * 100, cell * 100);
        EXPECT_EQ(faces.pixel(corner), faces.pixel(corner + QPoint(99, 99)));
        if (cell > 0) {
            EXPECT_NE(faces.pixel(corner), faces.pixel(corner - QPoint(1, 1)));
        }
    }

    // The name covers pixels 300 to 420, so 350 is filled and 250 is not. The code box lies wholly
    // outside and must do nothing, and the manual one is cut to the first 60 pixels.
    const QImage filled =
        redact(picture, {spot(PrivateKind::name, {0.5, 0.5, 0.2, 0.2}), spot(PrivateKind::code, {1.5, 1.5, 0.1, 0.1}),
                         spot(PrivateKind::manual, {-0.1, -0.1, 0.2, 0.2})});
    EXPECT_EQ(filled.pixel(350, 350), redactionFill().rgb());
    EXPECT_EQ(filled.pixel(5, 5), redactionFill().rgb()) << "a box sticking out is cut at the edge";
    EXPECT_EQ(filled.pixel(250, 250), picture.pixel(250, 250));
}
