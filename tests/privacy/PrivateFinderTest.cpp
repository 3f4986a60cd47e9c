/*
 * Checks the search in pictures by drawing pages whose contents and pixel positions are known,
 * running findSpots over them and comparing the boxes it returns. Boxes are fractions of the
 * picture's width and height, so the tests multiply them back to pixels before comparing. Two
 * tests also need a sample photograph installed on the machine, since a drawn face would not
 * exercise the face detector. The remaining ones call the box-growing functions and the joining of
 * text lines directly, without any recognition.
 */
#include "privacy/PrivateFinder.h"

#include "support/English.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrove;

namespace {

// The margin of 4 modules is the white border a reader needs around a QR code. The image takes its
// size from the returned matrix and not from side, because the encoder may return a larger one
// when the code does not fit.
QImage qrCode(const QString& payload, int side)
{
    const auto bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload.toStdWString(), side, side);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x) image.setPixel(x, y, bits.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

// Keeps the order of the spots; an empty result means that no spot of this kind was found.
QList<PrivateSpot> ofKind(const QList<PrivateSpot>& spots, PrivateKind kind)
{
    QList<PrivateSpot> out;
    for (const PrivateSpot& spot : spots)
        if (spot.kind == kind) out << spot;
    return out;
}

// The ink of a text drawn with its baseline at `at`.
QRectF inkOf(const QFont& font, QPointF at, const QString& before, const QString& text)
{
    // The tight box is measured from the baseline origin, so its top is negative until it is moved
    // to the drawing position. The advance of the preceding text gives the horizontal shift, which
    // is zero when before is empty.
    const QFontMetricsF metrics(font);
    return metrics.tightBoundingRect(text).translated(at.x() + metrics.horizontalAdvance(before), at.y());
}

// One spot alone has to contain all the ink; two spots that each cover half do not pass. An
// oversized box does pass, so the exact edges need a test of their own.
bool coversWhole(const QList<PrivateSpot>& spots, const QRectF& ink, QSize picture)
{
    return std::any_of(spots.cbegin(), spots.cend(), [&](const PrivateSpot& spot) {
        const QRectF box(spot.rect.x() * picture.width(), spot.rect.y() * picture.height(),
                         spot.rect.width() * picture.width(), spot.rect.height() * picture.height());
        return box.contains(ink);
    });
}

class PrivateFinder : public kestrove::testing::EnglishInterface {};

} // namespace

// Checks both ends of two details on one line, so a box that is too wide fails as well as one that
// is too narrow.
TEST_F(PrivateFinder, BoxesCoverExactlyTheCharactersOfEachDetail)
{
    const QString before = QStringLiteral("Write to ");
    const QString email = QStringLiteral("ada@example.com");
    const QString middle = QStringLiteral(" or pay ");
    const QString iban = QStringLiteral("DE89 3704 0044 0532 0130 00");
    QImage page(2000, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    const QFontMetrics metrics(font);
    {
        // The painter ends with this block, so the drawing is finished before the page is
        // searched.
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(40, 110, before + email + middle + iban);
    }
    const double left = 40;
    const double emailStart = left + metrics.horizontalAdvance(before);
    const double emailEnd = emailStart + metrics.horizontalAdvance(email);
    // Measured over the whole preceding text in one go, the way it is drawn, so spacing between
    // the joined pieces counts the same in both.
    const double ibanStart = left + metrics.horizontalAdvance(before + email + middle);
    const double ibanEnd = ibanStart + metrics.horizontalAdvance(iban);

    const QList<PrivateSpot> spots = findSpots(page);
    const QList<PrivateSpot> emails = ofKind(spots, PrivateKind::email);
    const QList<PrivateSpot> ibans = ofKind(spots, PrivateKind::iban);
    // These stop the test on a wrong count; the lines below index the first element and would read
    // past an empty list.
    ASSERT_EQ(emails.size(), 1);
    ASSERT_EQ(ibans.size(), 1);
    // Allows for box growth and for small errors of the recogniser, yet stays near the width of a
    // single character, so a box that is off by several characters fails.
    const double slack = metrics.averageCharWidth() * 1.2;
    EXPECT_NEAR(emails[0].rect.left() * page.width(), emailStart, slack);
    EXPECT_NEAR(emails[0].rect.right() * page.width(), emailEnd, slack);
    EXPECT_NEAR(ibans[0].rect.left() * page.width(), ibanStart, slack);
    EXPECT_NEAR(ibans[0].rect.right() * page.width(), ibanEnd, slack);
    // Spots come back already marked as hidden, so a detail stays covered until someone chooses to
    // show it.
    for (const PrivateSpot& spot : spots) EXPECT_TRUE(spot.hidden);
}

TEST_F(PrivateFinder, FindsCodesAndAFaceInARealPhotographAndNothingOnBlank)
{
    QImage page(900, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        // The code starts at 450 of 900 pixels, which is 0.5. The check for more than 0.45 leaves
        // 45 pixels for the growth of the box while still proving that it lies on the right half.
        painter.drawImage(450, 300, qrCode(QStringLiteral("https://example.org/private"), 300));
    }
    const QList<PrivateSpot> codes = ofKind(findSpots(page), PrivateKind::code);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_GT(codes[0].rect.left(), 0.45);

    // A photograph nobody on the project made: Debian's OpenCV documentation ships it.
    const QString photo = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
    ASSERT_TRUE(QFile::exists(photo)) << "opencv-doc is installed by scripts/setup";
    const QList<PrivateSpot> faces = ofKind(findSpots(QImage(photo)), PrivateKind::face);
    // Only a lower bound, because the number of faces found in a real photograph depends on the
    // detector.
    EXPECT_GE(faces.size(), 1);

    // A light grey, not pure white, so an even background that is not paper white must give no
    // spots either.
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(QColor(240, 240, 240));
    EXPECT_TRUE(findSpots(blank).isEmpty());
}

// The sides of the picture differ, 1000 by 500, so a mix-up of width and height in the scaling
// shows in the numbers.
TEST_F(PrivateFinder, BoxesGrowAsTheCoversNeedAndStayInsideThePicture)
{
    const QSize picture(1000, 500);
    // A face of 100 pixels grows to 124 wide and 140 high, since detectors mark the features and
    // leave out hair and chin.
    const QRectF face = faceSpotRect(QRect(100, 100, 100, 100), picture);
    EXPECT_DOUBLE_EQ(face.width() * 1000, 124);
    EXPECT_DOUBLE_EQ(face.height() * 500, 140);
    const QRectF code = codeSpotRect(QRect(100, 100, 100, 100), picture);
    EXPECT_NEAR(code.width() * 1000, 112, 1e-9);
    // The text already touches the left and bottom edges (480 + 20 = 500), so its growth on those
    // sides is cut and the fractions stay within 0 and 1.
    const QRectF text = textSpotRect(QRect(0, 480, 200, 20), picture);
    EXPECT_NEAR(text.left(), 0, 1e-12);
    EXPECT_NEAR(text.bottom(), 1, 1e-12) << "cut at the picture's edge";
    // With a height of 20, each end grows by 0.18 × 20 = 3.6 pixels, giving 207.2, and the height
    // becomes 28. In the case below, half of a 12-pixel character is 6, which replaces the 3.6
    // instead of adding to it, so the width is 212 and not 219.2.
    const QRectF inside = textSpotRect(QRect(100, 100, 200, 20), picture);
    EXPECT_NEAR(inside.width() * 1000, 200 + 2 * 0.18 * 20, 1e-9);
    EXPECT_NEAR(inside.height() * 500, 20 * 1.4, 1e-9);
    // Wide characters: each side grows by half a character, so a box a few pixels off still
    // covers the last digit of a card number.
    const QRectF wide = textSpotRect(QRect(100, 100, 200, 20), picture, 12);
    EXPECT_NEAR(wide.width() * 1000, 200 + 2 * 6, 1e-9);
}

TEST_F(PrivateFinder, ReadsSmallLightTextOnDarkAndSmallDarkTextAndCoversTheirGlyphsWhole)
{
    // A dark side panel with 15 px light text beside a light pane with 15 px dark text.
    QImage shot(1280, 240, QImage::Format_RGB32);
    shot.fill(QColor(250, 250, 250));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const QString email = QStringLiteral("anna.smit@example.co.uk");
    const QString card = QStringLiteral("4111 1111 1111 1111");
    const QString cardBefore = QStringLiteral("Card ");
    {
        QPainter p(&shot);
        // The panel ends at 420 and the card text starts at 480, so one search has to handle both
        // light on dark and dark on light.
        p.fillRect(QRect(0, 0, 420, 240), QColor(32, 34, 37));
        p.setFont(font);
        p.setPen(QColor(220, 221, 222));
        p.drawText(QPointF(24, 120), email);
        p.setPen(QColor(30, 30, 30));
        p.drawText(QPointF(480, 120), cardBefore + card + QStringLiteral(" expires 08/27"));
    }
    const QList<PrivateSpot> spots = findSpots(shot);
    // Checked against the ink of the glyphs rather than their advance, because any stroke sticking
    // out of the box would stay readable.
    EXPECT_TRUE(coversWhole(ofKind(spots, PrivateKind::email), inkOf(font, {24, 120}, {}, email), shot.size()));
    EXPECT_TRUE(coversWhole(ofKind(spots, PrivateKind::card), inkOf(font, {480, 120}, cardBefore, card), shot.size()));
}

TEST_F(PrivateFinder, CoversCodesWhateverTheyHoldAndSmallFacesOfALargePhoto)
{
    std::wstring data;
    // Built character by character because the data holds a zero, at which a string made from a
    // plain literal would end.
    for (wchar_t c : {0x01, 0x02, 0x7f, 0x80, 0xfe, 0xff, 0x00, 0x1b, 0x01, 0x02}) data += c;
    const auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(data, 240, 240);
    QImage page(700, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Only dark modules are painted; the white page supplies the light ones and the border around
    // them.
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y)) page.setPixel(300 + x, 80 + y, 0xFF000000);
    EXPECT_EQ(ofKind(findSpots(page), PrivateKind::code).size(), 1) << "a code holding binary data is covered too";

    // A face of 32 pixels in a 4000-pixel photo, cut from Debian's sample photograph.
    const QImage source(QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"));
    ASSERT_FALSE(source.isNull()) << "opencv-doc is installed by scripts/setup";
    const QList<PrivateSpot> inSource = ofKind(findSpots(source), PrivateKind::face);
    ASSERT_FALSE(inSource.isEmpty());
    // The spot is a fraction of the source picture, so it is turned back into whole pixels before
    // the head is cut out.
    const QRectF unitFace = inSource.first().rect;
    const QRect face(qRound(unitFace.x() * source.width()), qRound(unitFace.y() * source.height()),
                     qRound(unitFace.width() * source.width()), qRound(unitFace.height() * source.height()));
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(120, 130, 125));
    // Makes the cut-out 40 pixels wide. A face box is 1.24 times as wide as the face inside it, so
    // the face itself is about 40 / 1.24 = 32 pixels.
    const double scale = 40.0 / face.width();
    const QImage head = source.copy(face).scaled(qRound(face.width() * scale), qRound(face.height() * scale),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        QPainter p(&photo);
        p.drawImage(2000, 1500, head);
    }
    const QList<PrivateSpot> faces = ofKind(findSpots(photo), PrivateKind::face);
    ASSERT_FALSE(faces.isEmpty());
    // Asks only that a box contains the centre of the head, at about 2020 of 4000 pixels across,
    // since the exact box depends on the detector.
    const QPointF middle((2000 + head.width() / 2.0) / 4000, (1500 + head.height() / 2.0) / 3000);
    EXPECT_TRUE(
        std::any_of(faces.cbegin(), faces.cend(), [&](const PrivateSpot& s) { return s.rect.contains(middle); }));
}

TEST_F(PrivateFinder, BadPicturesGiveEmptyListsNotErrors)
{
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::black);
    // A single pixel and a null image both have to return normally with no spots, so callers need
    // no check of their own before searching.
    EXPECT_TRUE(findSpots(tiny).isEmpty());
    EXPECT_TRUE(findSpots(QImage()).isEmpty());
    // Over the pixel limit: searched in a reduced copy, and still nothing on a blank page.
    QImage huge(9000, 6000, QImage::Format_RGB32);
    huge.fill(Qt::white);
    EXPECT_TRUE(findSpots(huge).isEmpty());
    // Scripts the recogniser has no data for read as noise, never as an error.
    QImage foreign(1200, 200, QImage::Format_RGB32);
    foreign.fill(Qt::white);
    {
        QPainter p(&foreign);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(32);
        p.setFont(font);
        p.drawText(40, 80, QString::fromUtf16(u"Съешь же ещё этих мягких булок"));
        p.drawText(40, 160, QString::fromUtf16(u"ნუ ჩქარობ ξεσκεπάζω την ψυχοφθόρα"));
    }
    // The result is left out on purpose: noise may happen to read as something, and only an
    // exception counts as a failure.
    EXPECT_NO_THROW(findSpots(foreign));
}

// The lines are passed in mixed order and have to come back sorted by row, then from left to
// right.
TEST_F(PrivateFinder, LinesSideBySideOnARowAreReadAsOne)
{
    using platform::OcrLine;
    const auto line = [](const char* text, QRect box) { return OcrLine{QString::fromUtf8(text), box, {}}; };
    const QList<OcrLine> rows = joinedRows({
        line("@example.co.uk", QRect(212, 11, 180, 20)),
        line("Total 42.00", QRect(10, 60, 120, 20)),
        line("Mail anna.smit", QRect(10, 10, 200, 20)),
        line("far away", QRect(700, 12, 90, 20)),
    });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].text, QStringLiteral("Mail anna.smit@example.co.uk"));
    // The joined box is the union of both: from 10 to 212 + 180 = 392 across, so 382 wide, and
    // from 10 to 11 + 20 = 31 down, so 21 high. The gap between the parts is only 2 pixels, so no
    // space goes into the text and the address stays whole. "far away" starts 308 pixels further
    // right and remains a row of its own.
    EXPECT_EQ(rows[0].box, QRect(10, 10, 382, 21));
    const QList<TextHit> hits = findInText(rows[0].text);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].kind, PrivateKind::email);
    EXPECT_EQ(rows[1].text, QStringLiteral("far away")) << "a column far to the right stays apart";
    EXPECT_EQ(rows[2].text, QStringLiteral("Total 42.00"));
}
