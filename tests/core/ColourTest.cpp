#include "core/Colour.h"

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

std::string rgbText(const QColor& c)
{
    return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}

} // namespace

TEST(ColourFromHex, ReadsTrimsDoublesAndCuts)
{
    struct Case {
        QString text;
        QColor expected;
    };
    const QColor coral(255, 107, 82);
    const QColor black(0, 0, 0);
    const std::vector<Case> cases = {
        {"#FF6B52", coral},
        {"FF6B52", coral},
        {" #FF6B52", coral},
        {"#FF6B52\n", coral},
        {"#FF6B52#", coral},
        {"#fff", QColor(255, 255, 255)},
        {"#FFF", QColor(255, 255, 255)},
        {"#abc", QColor(0xAA, 0xBB, 0xCC)},
        {"#FF6B52CC", coral}, // the alpha pair is not read
        {"FF6B52ZZ", coral},  // only six characters count
        {"ZZFF6B52", black},
        {"xyz", black},      // doubled, then not hex
        {"\tFF6B52", black}, // a tab is not trimmed
        {"FF 6B52", black},
        {"+FFF", QColor(0, 0x0F, 0xFF)}, // four characters: not doubled, the sign is allowed
        {"+", black},
        {"-FFFFF", black},
        {"", black},
        {"## \n#", black},
        {"12345", QColor(0x01, 0x23, 0x45)}, // short texts are read as the number they spell
        {"FF", QColor(0, 0, 255)},
        {QString::fromUtf8("e\u0301e\u0301e\u0301"), black}, // three accented letters are doubled, not hex
    };
    for (const Case& c : cases) {
        const QColor got = colorFromHex(c.text);
        EXPECT_EQ(got.spec(), QColor::Rgb) << c.text.toStdString();
        EXPECT_EQ(rgbText(got), rgbText(c.expected)) << c.text.toStdString();
    }
}

TEST(ColourHex, WritesRoundedUpperCaseSRGB)
{
    EXPECT_EQ(colourHex(QColor(255, 0, 0)), "#FF0000");
    EXPECT_EQ(colourHex(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#808080"); // 127.5 goes up
    EXPECT_EQ(colourHex(QColor::fromHsv(0, 255, 255)), "#FF0000");       // converted to sRGB first
    EXPECT_EQ(colourHex(QColor()), "#000000");
    for (const char* text : {"#FF6B52", "#0A0B0C", "#FFFFFF"}) EXPECT_EQ(colourHex(colorFromHex(text)), text);
}

TEST(ColourLightness, SplitsAtTheLuminanceThreshold)
{
    EXPECT_TRUE(isLightColour("#FFFFFF"));
    EXPECT_FALSE(isLightColour("#000000"));
    EXPECT_TRUE(isLightColour("#FF6B52")); // luminance about 0.32
    EXPECT_FALSE(isLightColour("nonsense"));
    // Around 0.179: a grey of 117 is just below it, 118 just above.
    EXPECT_FALSE(isLightColour("#757575"));
    EXPECT_TRUE(isLightColour("#767676"));
}
