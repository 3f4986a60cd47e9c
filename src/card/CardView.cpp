/*
 * Lays out and paints the result card, and passes its clicks and hover on to callbacks that its
 * owner sets. setContent stores the content and runs relayout, which measures everything in
 * layoutFor, places the buttons, starts or stops the spinner and resizes the widget; paintEvent
 * then draws from that stored layout without wrapping the text again. Measuring and painting share
 * the fonts and line steps, so they have to change together. ResultCard::showCard sets the content
 * before it reads sizeHint, because the size depends on it.
 */
#include "card/CardView.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "platform/images/Shadows.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace kestrove {

namespace {

constexpr qreal margin = 20; // transparent, room for the shadow
constexpr qreal padding = 14;
constexpr qreal cardWidth = 330; // the visible card
constexpr qreal tileSide = 36;
constexpr qreal spacing = 12;
constexpr qreal closeSide = 18;

QFont systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont titleFont()
{
    return systemFont(13, QFont::DemiBold);
}
QFont detailFont()
{
    return systemFont(12, QFont::Normal);
}
QFont buttonFont()
{
    return systemFont(12, QFont::DemiBold);
}

const QColor& secondaryText()
{
    static const QColor colour = QColor::fromRgbF(1, 1, 1, 0.55f);
    return colour;
}

const QColor& warningYellow()
{
    static const QColor colour = QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    return colour;
}

// `text` wrapped at `width` in `font`: at most `most` lines, the last one cut with an ellipsis
// when more text follows. Line feeds start new lines.
QStringList wrapLines(const QString& source, const QFont& font, qreal width, int most)
{
    QStringList lines;
    if (source.isEmpty()) return lines;
    QString text = source;
    // QTextLayout breaks at the Unicode line separator, not at a line feed. One character replaces
    // one, so positions in the text stay valid.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the line, such as a long path, is broken inside rather than running past
    // the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // One line beyond the limit is laid out just to learn that more text follows; it is never
        // added. This needs `most` to be at least 1, as the cut below edits the last kept line.
        if (lines.size() == most) {
            cut = true;
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace())) piece.chop(1);
        lines.append(piece);
    }
    layout.endLayout();
    if (cut) {
        // Characters go from the end until the ellipsis fits too; if nothing fits, the ellipsis
        // stands alone.
        const QFontMetricsF metrics(font);
        // The last line shows that more follows, even when it filled the width itself.
        QString last = lines.back();
        while (!last.isEmpty() && metrics.horizontalAdvance(last + QChar(0x2026)) > width) last.chop(1);
        lines.back() = last + QChar(0x2026);
    }
    return lines;
}

} // namespace

CardButton::CardButton(QWidget* parent, QFont font, QColor colour)
    : QAbstractButton(parent), font_(std::move(font)), colour_(std::move(colour))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Once a symbol is set it replaces the text in both sizeHint and paintEvent, and `box` becomes the
// size hint whatever the symbol's own size.
void CardButton::setSymbol(const QString& symbol, qreal pixelSize, QSize box)
{
    symbol_ = symbol;
    symbolSize_ = pixelSize;
    box_ = box;
}

QSize CardButton::sizeHint() const
{
    if (!symbol_.isEmpty()) return box_;
    const QFontMetrics metrics(font_);
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void CardButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = colour_;
    // The pressed look scales the colour's own alpha, so a translucent colour dims as well: the
    // close button goes from 0.55 to 0.33.
    if (isDown()) colour.setAlphaF(colour.alphaF() * 0.6f);
    if (!symbol_.isEmpty()) {
        platform::drawSymbol(painter, rect(), symbol_, colour, symbolSize_);
        return;
    }
    painter.setFont(font_);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

CardView::CardView(QWidget* parent)
    : QWidget(parent),
      reveal_(new CardButton(this, buttonFont(), brandColour())),
      undo_(new CardButton(this, buttonFont(), brandColour())),
      close_(new CardButton(this, QFont(), secondaryText()))
{
    reveal_->setText(localize("Show in Folder"));
    undo_->setText(localize("Undo"));
    close_->setSymbol(QStringLiteral("xmark"), 10 * platform::iconScale * 1.1, QSize(int(closeSide), int(closeSide)));
    close_->setAccessibleName(localize("Dismiss"));
    reveal_->setAccessibleName(reveal_->text());
    undo_->setAccessibleName(undo_->text());
    // The callbacks are looked up at the click, so the owner can set them after construction; an
    // unset one makes the click do nothing.
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        if (reveal) reveal();
    });
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (undo) undo();
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (dismiss) dismiss();
    });

    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make a turn in just under a second. Only the tile is repainted,
        // not the text or the shadow.
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update(layout_.tile.toAlignedRect());
    });
    setMouseTracking(true);
    content_.symbol = QStringLiteral("circle");
    // Gives the view a valid size and places its buttons before the first setContent.
    relayout();
}

void CardView::setContent(const CardContent& content)
{
    content_ = content;
    relayout();
    update();
}

QSize CardView::sizeHint() const
{
    return layout_.size;
}

QRectF CardView::cardRect() const
{
    return QRectF(margin, margin, cardWidth, layout_.size.height() - 2 * margin);
}

QStringList CardView::titleLines() const
{
    return layout_.titleLines;
}

QStringList CardView::detailLines() const
{
    return layout_.detailLines;
}

// Works out every rectangle from the content without touching the widgets. Positions are in the
// view's coordinates, so they include the transparent margin.
CardView::Layout CardView::layoutFor(const CardContent& content) const
{
    Layout l;
    const bool results = !content.results().isEmpty();
    const qreal left = margin + padding;
    const qreal right = margin + cardWidth - padding;
    // The column starts at 20 + 14 + 36 + 12 = 82 and the right edge is at 336. That leaves 212
    // for the text beside a close button, or 242 on a busy card, which has none.
    const qreal columnX = left + tileSide + spacing;
    // The row is tile, column, a spacer and the close button, 12 points apart.
    const qreal columnWidth = (right - columnX) - spacing - (content.busy ? 0 : spacing + closeSide);

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    // The title was meant for one line, but the desktops' fonts are wider than the one it was
    // sized for: it wraps (a long Turkish text can take three lines) rather than losing its
    // middle. A file's name keeps one line, cut in the middle, so that its end stays in sight.
    if (content.titleIsName)
        l.titleLines = {titleMetrics.elidedText(content.title, Qt::ElideMiddle, columnWidth)};
    else
        l.titleLines = wrapLines(content.title, titleFont(), columnWidth, 3);
    // An empty title still counts as one blank line; with none, the height sums below would
    // subtract a line spacing.
    if (l.titleLines.isEmpty()) l.titleLines = {QString()};
    l.detailLines = wrapLines(content.detail, detailFont(), columnWidth, 3);
    qreal column = titleMetrics.height() + (l.titleLines.size() - 1) * titleMetrics.lineSpacing();
    const qreal detailHeight = l.detailLines.size() * detailMetrics.lineSpacing();
    if (!l.detailLines.isEmpty()) column += 3 + detailHeight;
    const qreal buttonsHeight = QFontMetricsF(buttonFont()).height();
    // The gap of 3 + 4 above the buttons is the one used to place them below; if the two differ,
    // the buttons no longer fit the measured height.
    if (results) column += 3 + 4 + buttonsHeight;
    const qreal row = std::max({tileSide, column, content.busy ? 0.0 : closeSide});
    // With a detail or buttons, everything lines up at the top of the row. A lone title is centred
    // against the tile instead: in a row 36 high, the tile starts at 34 and the close button at 34
    // + (36 - 18) / 2 = 43.
    const bool top = !content.detail.isEmpty() || results;

    const qreal rowTop = margin + padding;
    const auto placed = [&](qreal height) { return top ? rowTop : rowTop + (row - height) / 2; };
    l.tile = QRectF(left, placed(tileSide), tileSide, tileSide);
    const qreal columnTop = placed(column);
    l.title = QRectF(columnX, columnTop, columnWidth,
                     titleMetrics.height() + (l.titleLines.size() - 1) * titleMetrics.lineSpacing());
    l.detail = QRectF(columnX, l.title.bottom() + 3, columnWidth, detailHeight);
    l.buttons = QPointF(columnX, (l.detailLines.isEmpty() ? l.title.bottom() : l.detail.bottom()) + 3 + 4);
    l.close = QRectF(right - closeSide, placed(closeSide), closeSide, closeSide);
    // Rounded up so that a fractional row height never cuts the bottom. The smallest row, 36,
    // gives a height of 36 + 28 + 40 = 104.
    l.size = QSize(int(cardWidth + 2 * margin), int(std::ceil(row + 2 * padding + 2 * margin)));
    return l;
}

void CardView::relayout()
{
    layout_ = layoutFor(content_);
    const bool results = !content_.results().isEmpty();
    reveal_->setVisible(results);
    // Moves can be put back even when the outputs must not be trashed, so they show Undo by
    // themselves. ResultCard::undoResults follows the same rule and looks at the moves first.
    const bool undoShown = results && (content_.undoable || !content_.moves.isEmpty());
    undo_->setVisible(undoShown);
    if (results) {
        const QSize r = reveal_->sizeHint();
        reveal_->setGeometry(QRect(layout_.buttons.toPoint(), r));
        undo_->setGeometry(
            QRect(QPoint(int(layout_.buttons.x()) + r.width() + 14, int(layout_.buttons.y())), undo_->sizeHint()));
    }
    close_->setVisible(!content_.busy);
    close_->setGeometry(layout_.close.toAlignedRect());
    // The timer runs only while the card is busy, so a finished card isn't repainted for a spinner
    // it doesn't show.
    if (content_.busy)
        spinner_.start();
    else
        spinner_.stop();
    resize(layout_.size);
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF card = cardRect();
    QPainterPath shape;
    // ResultCard::showCard cuts the window to this same rectangle and radius when there is no
    // compositor, so a change here has to be made there too.
    shape.addRoundedRect(card, 18, 18);
    const qreal ratio = devicePixelRatioF();
    // The shadow is kept between paints, as the spinner repaints often. It is made again when the
    // card's size changes or the window gets another pixel ratio; the first paint makes it because
    // shadowFor_ starts as an invalid size.
    if (shadowFor_ != card.size().toSize() || shadow_.devicePixelRatio() != ratio) {
        const platform::Shadow shadow = platform::makeShadow(shape, 12, QColor(0, 0, 0, 77), ratio);
        shadow_ = shadow.image;
        shadowOrigin_ = shadow.origin;
        shadowFor_ = card.size().toSize();
    }
    painter.drawImage(shadowOrigin_ + QPointF(0, 5), shadow_);
    painter.fillPath(shape, darkBackground());
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    // Moved in by half the pen's width, with the radius reduced to match, so that the outline lies
    // wholly inside the card's edge.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);

    // The icon tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(content_.swatch ? *content_.swatch : darkRaised());
    painter.drawRoundedRect(layout_.tile, 9, 9);
    if (content_.busy) {
        const QPointF c = layout_.tile.center();
        for (int i = 0; i < 12; ++i) {
            // How many steps ago the spoke was the bright one; adding 12 keeps the remainder from
            // going negative. At step 3, spoke 3 has age 0 and is opaque, spoke 2 has age 1 and
            // alpha 0.93, and spoke 4 has age 11 and alpha 0.22.
            const int age = (spinnerStep_ - i + 12) % 12;
            QColor spoke = QColor::fromRgbF(1, 1, 1, float(1.0 - age / 12.0 * 0.85));
            // Each spoke turns from the unrotated state; without save and restore the shifts and
            // angles would add up.
            painter.save();
            painter.translate(c);
            painter.rotate(i * 30.0);
            painter.setPen(QPen(spoke, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -4), QPointF(0, -7.5));
            painter.restore();
        }
    } else if (!content_.swatch && !content_.symbol.isEmpty()) {
        platform::drawSymbol(painter, layout_.tile, content_.symbol, content_.isError ? warningYellow() : brandColour(),
                             16 * platform::iconScale);
    }

    // Title and detail.
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    const QFontMetricsF titleMetrics(titleFont());
    // Steps by the line spacing that layoutFor counted, so the last line ends at the bottom of the
    // title's rectangle.
    for (int i = 0; i < layout_.titleLines.size(); ++i)
        painter.drawText(QRectF(layout_.title.left(), layout_.title.top() + i * titleMetrics.lineSpacing(),
                                layout_.title.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, layout_.titleLines[i]);
    if (!layout_.detailLines.isEmpty()) {
        painter.setFont(detailFont());
        painter.setPen(secondaryText());
        const QFontMetricsF metrics(detailFont());
        qreal y = layout_.detail.top();
        for (const QString& line : layout_.detailLines) {
            painter.drawText(QRectF(layout_.detail.left(), y, layout_.detail.width(), metrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }
}

void CardView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // ResultCard stops its hide timer on entry and starts it again on leaving. Moving onto a
    // button sends the view no leave event, since the buttons are its children, so the card stays
    // while they are pointed at.
    if (hover) hover(true);
}

void CardView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (hover) hover(false);
}

} // namespace kestrove
