/*
 * Converts between hex text and colours and judges how light a colour is. Reading goes from
 * trimming through splitting into characters to one base-16 number, whose three bytes become red,
 * green and blue; text that can't be read gives 0, which is black. isLightColour builds on that
 * reading and weighs the channels after undoing the sRGB curve.
 */
#include "core/Colour.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrove {

namespace {

bool trimmed(QChar c)
{
    return c == u'#' || c == u' ' || c == u'\n';
}

// The user-perceived characters of a text, so that "é" written as e and a combining accent
// counts as one character, as it does for the person who typed it.
QStringList graphemes(const QString& text)
{
    QStringList parts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) parts << text.mid(start, end - start);
        start = end;
    }
    return parts;
}

int hexDigit(const QString& grapheme)
{
    // A letter with a combining accent is one grapheme of several code units, so it is no digit.
    if (grapheme.size() != 1) return -1;
    const char16_t c = grapheme.at(0).unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads at most six characters as one base-16 number with an optional sign. A negative number
// has no colour, and "-0" is zero anyway, so a minus sign gives 0 either way.
std::uint32_t parseHex(const QStringList& digits)
{
    if (digits.isEmpty()) return 0;
    qsizetype first = 0;
    bool negative = false;
    if (digits.first() == u"+" || digits.first() == u"-") {
        negative = digits.first() == u"-";
        first = 1;
    }
    if (first == digits.size()) return 0;
    std::uint32_t value = 0;
    for (qsizetype i = first; i < digits.size(); ++i) {
        const int d = hexDigit(digits.at(i));
        // One bad character voids the whole number, not just its own place.
        if (d < 0) return 0;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return negative ? 0 : value;
}

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int byteOf(double component)
{
    // Rounds rather than truncates: 0.32 × 255 is 81.6 and gives 82.
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

} // namespace

QColor colorFromHex(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && trimmed(text.at(from))) ++from;
    while (to > from && trimmed(text.at(to - 1))) --to;

    QStringList characters = graphemes(text.mid(from, to - from));
    // In the short form each digit is doubled, so f80 becomes ff8800. Other lengths are not
    // padded: ff alone is read as 0000ff, a blue.
    if (characters.size() == 3) {
        QStringList doubled;
        for (const QString& c : characters) doubled << c << c;
        characters = doubled;
    }
    // Characters after the sixth are ignored, so FF8040CC reads as FF8040.
    const std::uint32_t value = parseHex(characters.mid(0, 6));
    return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                           static_cast<int>(value & 0xFF));
}

QString colourHex(const QColor& colour)
{
    if (!colour.isValid()) return QStringLiteral("#000000");
    // Colours held in another model, such as HSV, are converted first; alpha is left out of the
    // text.
    const QColor rgb = colour.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(byteOf(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool isLightColour(const QString& hex)
{
    const QColor c = colorFromHex(hex);
    const double luminance = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    // Pure red reaches 0.2126 and counts as light, pure blue reaches 0.0722 and counts as dark.
    return luminance > 0.179;
}

const QColor& brandColour()
{
    // Built on the first call and shared by later callers.
    static const QColor colour = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
    return colour;
}

const QColor& darkBackground()
{
    static const QColor colour = QColor::fromRgbF(0.105f, 0.105f, 0.125f);
    return colour;
}

const QColor& darkRaised()
{
    static const QColor colour = QColor::fromRgbF(0.16f, 0.16f, 0.185f);
    return colour;
}

} // namespace kestrove
