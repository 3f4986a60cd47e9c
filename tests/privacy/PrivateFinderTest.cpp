#include "privacy/PrivateFinder.h"

#include "support/English.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <BitMatrix.h>
#include <MultiFormatWriter.h>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

QImage qrCode(const QString& payload, int side)
{
    const auto bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload.toStdWString(), side, side);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x) image.setPixel(x, y, bits.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
    return image;
}

QList<PrivateSpot> ofKind(const QList<PrivateSpot>& spots, PrivateKind kind)
{
    QList<PrivateSpot> out;
    for (const PrivateSpot& spot : spots)
        if (spot.kind == kind) out << spot;
    return out;
}

class PrivateFinder : public kestrove::testing::EnglishInterface {};

} // namespace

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
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(40, 110, before + email + middle + iban);
    }
    const double left = 40;
    const double emailStart = left + metrics.horizontalAdvance(before);
    const double emailEnd = emailStart + metrics.horizontalAdvance(email);
    const double ibanStart = left + metrics.horizontalAdvance(before + email + middle);
    const double ibanEnd = ibanStart + metrics.horizontalAdvance(iban);

    const QList<PrivateSpot> spots = findSpots(page);
    const QList<PrivateSpot> emails = ofKind(spots, PrivateKind::email);
    const QList<PrivateSpot> ibans = ofKind(spots, PrivateKind::iban);
    ASSERT_EQ(emails.size(), 1);
    ASSERT_EQ(ibans.size(), 1);
    const double slack = metrics.averageCharWidth() * 1.2;
    EXPECT_NEAR(emails[0].rect.left() * page.width(), emailStart, slack);
    EXPECT_NEAR(emails[0].rect.right() * page.width(), emailEnd, slack);
    EXPECT_NEAR(ibans[0].rect.left() * page.width(), ibanStart, slack);
    EXPECT_NEAR(ibans[0].rect.right() * page.width(), ibanEnd, slack);
    for (const PrivateSpot& spot : spots) EXPECT_TRUE(spot.hidden);
}

TEST_F(PrivateFinder, FindsCodesAndAFaceInARealPhotographAndNothingOnBlank)
{
    QImage page(900, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(450, 300, qrCode(QStringLiteral("https://example.org/private"), 300));
    }
    const QList<PrivateSpot> codes = ofKind(findSpots(page), PrivateKind::code);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_GT(codes[0].rect.left(), 0.45);

    // A photograph nobody on the project made: Debian's OpenCV documentation ships it.
    const QString photo = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
    ASSERT_TRUE(QFile::exists(photo)) << "opencv-doc is installed by scripts/setup";
    const QList<PrivateSpot> faces = ofKind(findSpots(QImage(photo)), PrivateKind::face);
    EXPECT_GE(faces.size(), 1);

    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(QColor(240, 240, 240));
    EXPECT_TRUE(findSpots(blank).isEmpty());
}

TEST_F(PrivateFinder, BoxesGrowAsTheCoversNeedAndStayInsideThePicture)
{
    const QSize picture(1000, 500);
    const QRectF face = faceSpotRect(QRect(100, 100, 100, 100), picture);
    EXPECT_DOUBLE_EQ(face.width() * 1000, 124);
    EXPECT_DOUBLE_EQ(face.height() * 500, 140);
    const QRectF code = codeSpotRect(QRect(100, 100, 100, 100), picture);
    EXPECT_NEAR(code.width() * 1000, 112, 1e-9);
    const QRectF text = textSpotRect(QRect(0, 480, 200, 20), picture);
    EXPECT_NEAR(text.left(), 0, 1e-12);
    EXPECT_NEAR(text.bottom(), 1, 1e-12) << "cut at the picture's edge";
    const QRectF inside = textSpotRect(QRect(100, 100, 200, 20), picture);
    EXPECT_NEAR(inside.width() * 1000, 200 + 2 * 0.18 * 20, 1e-9);
    EXPECT_NEAR(inside.height() * 500, 20 * 1.4, 1e-9);
    // Wide characters: each side grows by half a character, so a box a few pixels off still
    // covers the last digit of a card number.
    const QRectF wide = textSpotRect(QRect(100, 100, 200, 20), picture, 12);
    EXPECT_NEAR(wide.width() * 1000, 200 + 2 * 6, 1e-9);
}
