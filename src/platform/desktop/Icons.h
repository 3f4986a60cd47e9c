#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <optional>
#include <span>

class QPainter;
class QRectF;

namespace kestrove::platform {

// The dials, the card and the menus name their pictures by symbol names ("arrow.left.arrow.right",
// "trash"). On Linux each name is drawn as a glyph of the Material icon font that Debian ships in
// fonts-material-design-icons-iconfont.
struct IconEntry {
    const char* symbol;   // the symbol name the code uses
    const char* material; // the Material icon's name, as in the font's codepoint list
    char16_t codepoint;   // where the font keeps that icon
};

// Every symbol name with its icon, sorted by symbol name.
std::span<const IconEntry> iconTable();

// The icon of a symbol name; none for a name the table lacks.
std::optional<IconEntry> iconFor(const QString& symbol);

// Where the icon font lies on disk (empty when it is not installed).
QString iconFontFile();

// The icon font at a size in pixels (of the painter's user space). Falls back to the
// application font when the icon font is missing; drawSymbol then draws nothing.
QFont iconFont(qreal pixelSize);

// The icon font draws a glyph about this much smaller than a text font of the same size
// draws a symbol; sizes given as "symbol at font size N" are multiplied by it.
inline constexpr qreal iconScale = 1.2;

// Draws the symbol's icon centred in `rect`, in `colour`, at `pixelSize`. Returns false and
// draws nothing for an unknown symbol or when the font is missing.
bool drawSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& colour, qreal pixelSize);

// The icon as a pixmap of (pixelSize x pixelSize) device-independent pixels at the given device
// pixel ratio; cached, since the dial draws the same icons every frame. A null pixmap for an
// unknown symbol.
QPixmap symbolPixmap(const QString& symbol, qreal pixelSize, const QColor& colour, qreal devicePixelRatio);

} // namespace kestrove::platform
