/*
 * Checks reading text and codes out of pictures from end to end. Each test draws its picture in
 * memory, saves it in its own PictureWorld and reads it back from the file, so saving, loading and
 * recognition all take part. What comes back is compared with what was drawn, or with the
 * localised message of the failure.
 */
#include "tools/TextReading.h"

#include "PictureFixtures.h"
#include "core/Texts.h"
#include "support/Failures.h"
#include "tools/Marks.h"
#include "tools/Pictures.h"
#include "tools/ToolError.h"

#include <QPainter>

#include <BitMatrix.h>
#include <MultiFormatWriter.h>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::fixtures;

using kestrove::testing::failureOf;

namespace {

// The image takes its size from the matrix the writer returns, not from the width and height asked
// for. UTF-8 lets a payload hold letters such as ş.
QImage code(ZXing::BarcodeFormat format, const QString& payload, int width, int height)
{
    const auto bits = ZXing::MultiFormatWriter(format)
                          .setMargin(4)
                          .setEncoding(ZXing::CharacterSet::UTF8)
                          .encode(payload.toStdWString(), width, height);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x) image.setPixel(x, y, bits.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

QImage paper(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it has to be filled before anything is drawn on
    // it.
    image.fill(QColor(250, 248, 240));
    return image;
}

// ASSERT_EQ returns from this helper alone: after a failed save the calling test still goes on to
// its next line.
void save(const QImage& image, const QString& path)
{
    ASSERT_EQ(platform::savePicture(platform::fromImage(image), path,
                                    path.endsWith("png") ? platform::Encoding::png : platform::Encoding::jpeg, 0.95),
              platform::Saved::written);
}

} // namespace

TEST(ReadText, TextMarksDrawnOnAPictureAreReadBackInOrder)
{
    PictureWorld world;
    auto line = [](double y, const char* text) {
        Mark mark;
        mark.tool = Mark::Tool::text;
        mark.points = {{0.05, y}};
        mark.text = QString::fromUtf8(text);
        mark.colour = "#202020";
        return mark;
    };
    const QImage drawn =
        renderMarks(paper(1400, 700), {line(0.2, "Meeting moved to Friday"), line(0.45, "Bring the signed forms"),
                                       line(0.7, "Görüşmek üzere")});
    save(drawn, world.in("note.png"));
    EXPECT_EQ(readText(world.ctx, world.in("note.png")),
              "Meeting moved to Friday\nBring the signed forms\nGörüşmek üzere");
}

TEST(ReadText, SidewaysPhotosAreReadUpright)
{
    PictureWorld world;
    QImage page = paper(900, 300);
    {
        QPainter painter(&page);
        QFont font("DejaVu Sans");
        font.setPixelSize(48);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(40, 170, "Turned on its side");
    }
    // Stored turned a quarter anticlockwise, with the tag that says to turn it back.
    save(page.transformed(QTransform().rotate(-90)), world.in("sideways.jpg"));
    // A vips image may be shared, so the tag is set on a private copy.
    vips::VImage stored = opened(world.in("sideways.jpg")).copy();
    stored.set("orientation", 6);
    // Written under a second name, because vips may still be reading sideways.jpg while it saves.
    stored.jpegsave(name(world.in("tagged.jpg")).c_str(), vips::VImage::option()->set("Q", 95));
    EXPECT_EQ(readText(world.ctx, world.in("tagged.jpg")), "Turned on its side");
}

TEST(ReadCode, PayloadsOfEveryCodeOnePerLine)
{
    PictureWorld world;
    QImage two = paper(900, 450);
    {
        QPainter painter(&two);
        painter.drawImage(40, 40, code(ZXing::BarcodeFormat::QRCode, "https://example.org/a?b=1", 360, 360));
        painter.drawImage(480, 40, code(ZXing::BarcodeFormat::QRCode, "WIFI:T:WPA;S:Ev;P:şifre123;;", 360, 360));
    }
    save(two, world.in("codes.png"));
    // The order of the two codes is left open; the count of 2 rules out one being reported twice.
    const QStringList payloads = readCode(world.ctx, world.in("codes.png")).split('\n');
    EXPECT_EQ(payloads.size(), 2);
    EXPECT_TRUE(payloads.contains("https://example.org/a?b=1"));
    EXPECT_TRUE(payloads.contains("WIFI:T:WPA;S:Ev;P:şifre123;;"));

    QImage bars = paper(600, 300);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // saved. The last digit of the payload is its check digit: the first twelve, weighted 1 and 3
    // in turn, add up to 89, and 1 brings that to 90.
    QPainter(&bars).drawImage(50, 50, code(ZXing::BarcodeFormat::EAN13, "4006381333931", 500, 200));
    save(bars, world.in("bars.jpg"));
    EXPECT_EQ(readCode(world.ctx, world.in("bars.jpg")), "4006381333931");
}

TEST(Readers, NothingFoundIsSaidAsSuch)
{
    PictureWorld world;
    QImage plain(500, 400, QImage::Format_RGB32);
    plain.fill(QColor(30, 140, 200));
    save(plain, world.in("plain.png"));
    EXPECT_EQ(failureOf([&] { readCode(world.ctx, world.in("plain.png")); }), localize("No code found"));
    EXPECT_EQ(failureOf([&] { readText(world.ctx, world.in("plain.png")); }), localize("No text found"));
    // none.png is never written: a file that can't be read must be told apart from a readable
    // picture with nothing in it.
    EXPECT_EQ(failureOf([&] { readText(world.ctx, world.in("none.png")); }), localize("This file can't be read"));
}
