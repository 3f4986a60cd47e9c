/*
 * Builds the music panel's widgets in code and keeps them in step with the player and the
 * settings. A change signal from either runs refresh(), which rewrites the texts and picks the
 * page of the lyrics area: the opt-in, the list or a message. Between signals a timer runs tick(),
 * which moves only the lit line and the progress row, working from the player's current position.
 * Commands go the other way: a transport button calls the player and leaves the view as it is
 * until a signal comes back. The player and the settings are held by reference, so both must
 * outlive the view.
 */
#include "utilities/MusicView.h"

#include "card/CardView.h"
#include "core/LyricsService.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "utilities/MusicPlayer.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <cmath>

namespace kestrove {

// A one-line text cut with an ellipsis where the column is too narrow for it.
class ElidedLabel final : public QLabel {
public:
    // `lines`: how many lines it may wrap onto before the text is cut.
    explicit ElidedLabel(QWidget* parent, int lines = 1) : QLabel(parent), lines_(lines)
    {
        // With the width ignored, a long title can't widen the column: the layout alone decides
        // the width and elide() cuts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Song texts come from outside, so a title with angle brackets is drawn as written instead
        // of being read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(lines_ > 1);
    }
    // Keeps the whole text apart from the label's own text(), which holds the cut form. Later
    // cuts, the tooltip and fullText() all need the uncut one.
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    // The cut depends on the width, so each resize starts again from the whole text. A label that
    // grows gets back what a narrower one had lost.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // Before the first layout the contents may have no width at all; one pixel keeps the
        // measuring rectangles below valid.
        const int width = std::max(contentsRect().width(), 1);
        if (lines_ == 1) return setText(fontMetrics().elidedText(full_, Qt::ElideRight, width));
        // The longest start of the text that, with "…", wraps onto the lines it may have.
        const QStringList rows(lines_, QStringLiteral("X"));
        // The height of `lines_` short rows in the current font, measured the same way as the text
        // itself, so the two heights can be compared directly.
        const int room = fontMetrics().boundingRect(QRect(0, 0, width, 100000), 0, rows.join(u'\n')).height();
        const auto fits = [&](const QString& text) {
            // Word wrap breaks only between words. One word longer than the column keeps the
            // height low but sticks out sideways, which is why the width is checked too.
            const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
            return needed.height() <= room && needed.width() <= width;
        };
        if (fits(full_)) return setText(full_);
        // A binary search for how many characters to keep. The middle is rounded up so that `low =
        // middle` always moves forward: with low 3 and high 4 it tries 4, where rounding down
        // would try 3 for ever. If nothing fits, low stays 0 and the ellipsis stands alone.
        qsizetype low = 0, high = full_.size();
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (fits(full_.left(middle).trimmed() + QChar(0x2026)))
                low = middle;
            else
                high = middle - 1;
        }
        setText(full_.left(low).trimmed() + QChar(0x2026));
    }
    const int lines_;
    QString full_;
};

namespace {

const QColor accent = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
const QColor cardBackground = QColor::fromRgbF(0.105f, 0.105f, 0.125f);
const QColor tileColour = QColor::fromRgbF(0.16f, 0.16f, 0.185f);
const QColor primaryText(255, 255, 255);
const QColor secondaryText(235, 235, 245, 153);

constexpr int handleWidth = 16;
constexpr double earlyLight = 0.2; // a line lights up this much before it is sung

// The desktop's sans-serif faces (DejaVu, Noto, Cantarell) draw digits of equal width by
// default, so the times do not jitter as they count.
QFont fontOf(int pixelSize, bool bold)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A label takes its text colour from the palette's WindowText role. The label's own palette is
// copied and changed in that one role, so the others keep following the parent.
QLabel* label(QWidget* parent, const QFont& font, const QColor& colour)
{
    auto* l = new QLabel(parent);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

// The orange capsule on the left edge; the whole strip takes clicks.
// Without a compositor the clear strip can't be seen through, so the window is cut to the
// card and a dark tab around the capsule, which then is what takes the clicks.
QRect handleTab(int height)
{
    // Centred on the height: in a view 484 high the tab runs from y 200 to 284. Both the handle's
    // painting and the window's outline use this rectangle, which keeps them in agreement.
    return {0, (height - 84) / 2, handleWidth, 84};
}

// The base class supplies the pressed state and the clicks over the full width of the strip, while
// paintEvent() draws something much narrower in its middle.
class Handle final : public QAbstractButton {
public:
    explicit Handle(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFixedWidth(handleWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    void setTab(bool on)
    {
        tab_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (tab_) {
            painter.setBrush(cardBackground);
            // The extra 8 pixels push the right-hand round corners past the widget's edge, where
            // they are clipped. Only the left corners show and the tab runs straight into the
            // card.
            painter.drawRoundedRect(QRectF(handleTab(height())).adjusted(0, 0, 8, 0), 6, 6);
        }
        painter.setBrush(isDown() ? accent.darker(120) : accent);
        const QRectF capsule(QPointF((width() - 5) / 2.0, (height() - 64) / 2.0), QSizeF(5, 64));
        painter.drawRoundedRect(capsule, 2.5, 2.5);
    }

private:
    bool tab_ = false;
};

// Keeps no copy of the cover but asks the player for it at each paint, so a plain update() is
// enough to show a new one.
class Artwork final : public QWidget {
public:
    Artwork(MusicPlayer& player, QWidget* parent) : QWidget(parent), player_(player) { setFixedSize(58, 58); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(rect(), 12, 12);
        painter.setClipPath(clip);
        const QImage& cover = player_.cover();
        if (cover.isNull()) {
            painter.fillRect(rect(), tileColour);
            platform::drawSymbol(painter, rect(), QStringLiteral("music.note"), accent, 24 * platform::iconScale);
            return;
        }
        // Filled: the shorter side fits, the rest is cut off evenly.
        const QSizeF size = QSizeF(cover.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        // A cover of 100 by 50 is scaled to 116 by 58 and starts at x = -29, so the clip takes 29
        // pixels off each side.
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, cover);
    }

private:
    MusicPlayer& player_;
};

class ProgressBar final : public QWidget {
public:
    explicit ProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(4); }
    void setFraction(double fraction)
    {
        // The finite check comes first because std::clamp lets a NaN through, and a NaN never
        // equals the stored value, so each call would also ask for a repaint.
        fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        if (fraction == fraction_) return;
        fraction_ = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 40));
        painter.drawRoundedRect(rect(), 2, 2);
        if (fraction_ > 0) {
            painter.setBrush(accent);
            painter.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 2, 2);
        }
    }

private:
    double fraction_ = 0;
};

} // namespace

// The upper limit keeps the conversion to qint64 defined, since a double beyond the integer's
// range has no valid result; such values read 0:00 as well. For 65.9 the whole seconds are 65,
// giving 1 minute and 5 seconds, padded to "05".
QString musicTimeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12) seconds = 0;
    const qint64 s = qint64(seconds); // truncated toward zero
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Searches from the end, so the result is the latest line only if the timed lines stand in rising
// order. With lines at 10 and 12 seconds, position 11.7 gives the first, 11.9 already the second,
// and 9 gives none.
std::optional<int> currentLyric(const QList<Lyric>& lines, double position)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].time && *lines[i].time <= position + earlyLight) return i;
    return std::nullopt;
}

LyricsList::LyricsList(QWidget* parent) : QScrollArea(parent), scroll_(new QPropertyAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hidden bar still holds the scroll position and its range; the animation below drives its
    // value and follow() reads both.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column take the viewport's width, which is what the lyrics wrap to.
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    scroll_->setTargetObject(verticalScrollBar());
    scroll_->setPropertyName("value");
    scroll_->setDuration(350);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
}

// refresh() hands over the lines at every change of the player, so equal lines must return early:
// a rebuild would lose the scroll position and the lit line. The test for a widget lets the first
// call build a column even when the list is empty.
void LyricsList::setLines(const QList<Lyric>& lines)
{
    if (lines == lines_ && widget()) return;
    lines_ = lines;
    labels_.clear();
    current_.reset();
    fresh_ = true;
    // A scroll still running was aimed at the old lines and would go on moving the bar under the
    // new ones.
    scroll_->stop();
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 40, 0, 40);
    layout->setSpacing(10);
    for (const Lyric& line : lines_) {
        QLabel* text = label(column, fontOf(17, true), primaryText);
        // A blank line, such as a pause between verses, gets a space so that its label still has
        // text to take a height from.
        text->setText(line.text.isEmpty() ? QStringLiteral(" ") : line.text);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text);
        labels_ << text;
    }
    layout->addStretch(1);
    // The scroll area owns the column and deletes the previous one together with its labels. That
    // is why labels_ was emptied first: its old pointers end here.
    setWidget(column);
    verticalScrollBar()->setValue(0);
    paintLines();
}

// Called several times a second, and most useful when cheap: without a change of line it returns
// before any painting or scrolling.
void LyricsList::follow(double position)
{
    const std::optional<int> now = currentLyric(lines_, position);
    const bool fresh = fresh_;
    // Cleared before the early return, so the first call uses it up even when no line is current
    // yet. During an intro the first call finds none, and the first sung line then scrolls
    // normally.
    fresh_ = false;
    if (now == current_) return;
    current_ = now;
    paintLines();
    // A move to another line scrolls it to the middle; the line lit when the list is first
    // shown, or no line at all, leaves the list where it is.
    if (!now || fresh) return;
    QLabel* line = labels_.value(*now);
    if (!line) return;
    // Puts the middle of the line at the middle of the viewport. A line at y 400, 24 high, in a
    // viewport of 300 gives 400 + 12 - 150 = 262. Near either end of the list the clamp below
    // stops it at the bar's range.
    const int target = line->y() + line->height() / 2 - viewport()->height() / 2;
    scroll_->stop();
    // Starts from where the bar is now, so a line change in the middle of a scroll carries on from
    // there without a jump.
    scroll_->setStartValue(verticalScrollBar()->value());
    scroll_->setEndValue(std::clamp(target, 0, verticalScrollBar()->maximum()));
    scroll_->start();
}

void LyricsList::paintLines()
{
    for (int i = 0; i < labels_.size(); ++i) {
        QColor colour = primaryText;
        // Untimed lines can never become current, so they are always fully lit; otherwise lyrics
        // without times would stay dim throughout.
        const bool lit = !lines_[i].time || (current_ && *current_ == i);
        colour.setAlphaF(lit ? 1.0f : 0.4f);
        QPalette palette = labels_[i]->palette();
        palette.setColor(QPalette::WindowText, colour);
        labels_[i]->setPalette(palette);
    }
}

// The widgets are held as plain pointers and freed by their Qt parents. The button icons and texts
// set here are starting values where refresh() sets them again.
MusicView::MusicView(MusicPlayer& player, Settings& settings, QWidget* parent)
    : QWidget(parent), player_(player), settings_(settings)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    handle_ = new Handle(this);
    handle_->setAccessibleName(localize("Show or hide the player"));
    connect(handle_, &QAbstractButton::clicked, this, &MusicView::tuckRequested);
    row->addWidget(handle_);

    auto* card = new QWidget(this);
    row->addWidget(card, 1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    artwork_ = new Artwork(player_, card);
    header->addWidget(artwork_, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = new ElidedLabel(card);
    title_->setFont(fontOf(15, true));
    artist_ = new ElidedLabel(card, 2);
    artist_->setFont(fontOf(13, false));
    QPalette quiet = artist_->palette();
    quiet.setColor(QPalette::WindowText, secondaryText);
    artist_->setPalette(quiet);
    names->addWidget(title_);
    names->addWidget(artist_);
    names->addStretch(1);
    header->addLayout(names, 1);
    close_ = new CardButton(card, fontOf(10, true), secondaryText);
    close_->setSymbol(QStringLiteral("xmark"), 10 * platform::iconScale, QSize(20, 20));
    close_->setFixedSize(20, 20);
    close_->setAccessibleName(localize("Dismiss"));
    connect(close_, &QAbstractButton::clicked, this, &MusicView::closeRequested);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    progress_ = new QWidget(card);
    auto* progressColumn = new QVBoxLayout(progress_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(4);
    bar_ = new ProgressBar(progress_);
    progressColumn->addWidget(bar_);
    auto* times = new QHBoxLayout;
    elapsed_ = label(progress_, fontOf(11, false), secondaryText);
    total_ = label(progress_, fontOf(11, false), secondaryText);
    // Room for the longest time, however short the one shown when the row was laid out.
    for (QLabel* time : {elapsed_, total_})
        time->setMinimumWidth(time->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 2);
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(elapsed_);
    times->addStretch(1);
    times->addWidget(total_);
    progressColumn->addLayout(times);
    column->addWidget(progress_);

    transport_ = new QWidget(card);
    auto* buttons = new QHBoxLayout(transport_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(30);
    buttons->addStretch(1);
    // The outer lambda captures by reference because it is used only inside this constructor. The
    // one connected to the click outlives it, and so copies the command and holds just `this`.
    const auto transportButton = [&](const char* symbol, qreal size, const char* name,
                                     platform::PlayerCommand command) {
        auto* b = new CardButton(transport_, fontOf(int(size), false), primaryText);
        b->setSymbol(QString::fromLatin1(symbol), size * platform::iconScale, QSize(36, 36));
        b->setFixedSize(36, 36);
        b->setAccessibleName(localize(name));
        connect(b, &QAbstractButton::clicked, this, [this, command] { player_.sendCommand(command); });
        buttons->addWidget(b);
        return b;
    };
    previous_ = transportButton("backward.fill", 16, "Previous", platform::PlayerCommand::previous);
    playPause_ = transportButton("play.fill", 24, "Play", platform::PlayerCommand::playPause);
    next_ = transportButton("forward.fill", 16, "Next", platform::PlayerCommand::next);
    buttons->addStretch(1);
    column->addWidget(transport_);

    problem_ = label(card, fontOf(13, false), secondaryText);
    problem_->setWordWrap(true);
    column->addWidget(problem_);

    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor(255, 255, 255, 30));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // The current page also serves as state: tick() follows the lyrics only while the list is in
    // front, and lyricsMessage() answers only for the message page.
    lyricsArea_ = new QStackedWidget(card);
    optIn_ = new QWidget(lyricsArea_);
    auto* optInColumn = new QVBoxLayout(optIn_);
    optInColumn->setContentsMargins(0, 0, 0, 0);
    optInColumn->setSpacing(10);
    // Their texts are set with the others in refresh(), so a change of language reaches them.
    QLabel* heading = label(optIn_, fontOf(14, true), primaryText);
    lyricsHeading_ = heading;
    QLabel* note = label(optIn_, fontOf(13, false), secondaryText);
    lyricsNote_ = note;
    note->setWordWrap(true);
    turnOn_ = new QPushButton(optIn_);
    turnOn_->setFocusPolicy(Qt::NoFocus);
    connect(turnOn_, &QPushButton::clicked, this, [this] { player_.turnOnOnlineMusic(); });
    optInColumn->addWidget(heading);
    optInColumn->addWidget(note);
    optInColumn->addWidget(turnOn_, 0, Qt::AlignLeft);
    optInColumn->addStretch(1);
    list_ = new LyricsList(lyricsArea_);
    message_ = label(lyricsArea_, fontOf(14, false), secondaryText);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setWordWrap(true);
    lyricsArea_->addWidget(optIn_);
    lyricsArea_->addWidget(list_);
    lyricsArea_->addWidget(message_);
    column->addWidget(lyricsArea_, 1);

    // The whole view is dark whatever the desktop's scheme.
    QPalette palette = this->palette();
    // Set on the view, so the children inherit it. Roles that a child has set for itself, such as
    // the quiet labels' text or the divider's background, stay as they are.
    palette.setColor(QPalette::Window, cardBackground);
    palette.setColor(QPalette::WindowText, primaryText);
    palette.setColor(QPalette::Button, tileColour);
    palette.setColor(QPalette::ButtonText, primaryText);
    palette.setColor(QPalette::Base, tileColour);
    palette.setColor(QPalette::Text, primaryText);
    setPalette(palette);

    // A coarse timer may fire a little early or late. That does no harm to the times shown,
    // because each tick asks for the position afresh and adds nothing up.
    ticker_.setInterval(250);
    ticker_.setTimerType(Qt::CoarseTimer);
    connect(&ticker_, &QTimer::timeout, this, &MusicView::tick);
    connect(&player_, &MusicPlayer::changed, this, &MusicView::refresh);
    connect(&settings_, &Settings::changed, this, &MusicView::refresh);
    // Comes last because it touches nearly every widget made above.
    refresh();
}

// Asking for the present state again does nothing. Turning it on ticks once right away with the
// count at 0, so both the lyrics and the progress are current when the panel appears, not 250 ms
// later.
void MusicView::setTicking(bool on)
{
    if (on == ticker_.isActive()) return;
    if (on) {
        ticks_ = 0;
        tick();
        ticker_.start();
    } else {
        ticker_.stop();
    }
}

// Repeats the rectangles that paintEvent() and the handle draw, so a change to one must be made in
// the other. The card is made 24 wider than its room: at width 376 it ends at 400, its right
// corners begin at 376, and the final intersection cuts them off.
QRegion MusicView::shapeFor(QSize size)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(handleWidth, 0, size.width() - handleWidth + 24, size.height()), 24, 24);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(handleTab(size.height())).adjusted(0, 0, 8, 0), 6, 6);
    const QRegion inside(0, 0, size.width(), size.height());
    // The tab reaches 8 pixels into the card. Each outline becomes a region of its own before they
    // are joined, so the overlap stays filled.
    return (QRegion(card.toFillPolygon().toPolygon()) | QRegion(tab.toFillPolygon().toPolygon())) & inside;
}

void MusicView::setShaped(bool shaped)
{
    // The constructor always puts a Handle in handle_, which is what makes this cast valid; the
    // same holds for bar_ and ProgressBar.
    static_cast<Handle*>(handle_)->setTab(shaped);
}

// Also empty on the message page when there is no song, since refresh() gives the page an empty
// text then.
QString MusicView::lyricsMessage() const
{
    return lyricsArea_->currentWidget() == message_ ? message_->text() : QString();
}

// Qt counts a widget as visible only when its parents are too, so this is empty while the view
// itself is hidden, even if the player has a problem.
QString MusicView::problemText() const
{
    return problem_->isVisible() ? problem_->text() : QString();
}

QString MusicView::titleText() const
{
    return title_->fullText();
}

QString MusicView::artistText() const
{
    return artist_->fullText();
}

void MusicView::paintEvent(QPaintEvent*)
{
    // The card's two left corners are round; its right edge lies on the screen's edge.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(cardBackground);
    painter.drawRoundedRect(QRectF(handleWidth, 0, width() - handleWidth + 24, height()), 24, 24);
}

// Rebuilds the view from the current state without asking what changed, so running it twice gives
// the same result. Without a song the progress row and the transport buttons are hidden, and the
// names give way to a hint.
void MusicView::refresh()
{
    const std::optional<Song>& song = player_.song();
    title_->setFullText(song ? song->title : localize("Nothing playing"));
    artist_->setFullText(song ? song->artist : localize("Start a song in Music or Spotify"));
    lyricsHeading_->setText(localize("See the lyrics"));
    lyricsNote_->setText(localize(lyricsNotice));
    turnOn_->setText(localize("Turn on"));
    close_->setAccessibleName(localize("Dismiss"));
    handle_->setAccessibleName(localize("Show or hide the player"));
    artwork_->update();
    progress_->setVisible(song.has_value());
    transport_->setVisible(song.has_value());
    if (song) {
        playPause_->setSymbol(QString::fromLatin1(song->playing ? "pause.fill" : "play.fill"), 24 * platform::iconScale,
                              QSize(36, 36));
        playPause_->setAccessibleName(localize(song->playing ? "Pause" : "Play"));
        playPause_->update();
        showProgress();
    }
    problem_->setVisible(player_.problem().has_value());
    problem_->setText(player_.problem().value_or(QString()));

    // The order matters: with online music off the opt-in shows even if the player still holds
    // lyrics. Lyrics at hand come next, and the message page covers the rest: no song, still
    // loading, or nothing found.
    if (!settings_.prefs().onlineMusic) {
        lyricsArea_->setCurrentWidget(optIn_);
    } else if (!player_.lyrics().isEmpty()) {
        list_->setLines(player_.lyrics());
        // For new lines this is the call that uses up the list's fresh state: it lights the
        // current line but leaves the list at the top. Later calls scroll.
        list_->follow(player_.currentPosition());
        lyricsArea_->setCurrentWidget(list_);
    } else {
        message_->setText(!song               ? QString()
                          : player_.loading() ? localize("Looking for the lyrics…")
                                              : localize("No lyrics found"));
        lyricsArea_->setCurrentWidget(message_);
    }
}

void MusicView::tick()
{
    // The lyrics follow four times a second, the progress row twice; both only work out the
    // position from the last reading.
    if (lyricsArea_->currentWidget() == list_) list_->follow(player_.currentPosition());
    // The count goes up before the song is looked at, so the rhythm holds without one. Ticks 0, 2,
    // 4 and so on update the row, every 500 ms.
    if (ticks_++ % 2 == 0 && player_.song()) showProgress();
}

void MusicView::showProgress()
{
    const std::optional<Song>& song = player_.song();
    if (!song) return;
    // The floor avoids a division by zero when the player gave no length. The position is capped
    // for the bar alone: at 201 of 200 seconds the fraction is 1, while the elapsed time reads
    // 3:21.
    const double total = std::max(song->length, 0.1);
    const double position = std::min(player_.currentPosition(), total);
    static_cast<ProgressBar*>(bar_)->setFraction(position / total);
    elapsed_->setText(musicTimeText(player_.currentPosition()));
    total_->setText(musicTimeText(song->length));
}

} // namespace kestrove
