/*
 * Supplies the widgets the settings panes are built from, painted by hand in one look: white text,
 * translucent white surfaces and a coral tint for what is on. The buttons leave clicks, focus and
 * checked state to QAbstractButton and paint themselves from that state. Groups, rows, choices and
 * headings are containers that lay out labels made by the shared helpers, and their optional texts
 * can be hidden. The last part is a landscape that fades between day and evening: an animation
 * moves one amount from 0 to 1, and painting redraws a cached picture when that amount or the size
 * changes.
 */
#include "settings/SettingsControls.h"

#include "core/Colour.h"
#include "platform/desktop/Icons.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrove {

const QColor& settingsTint()
{
    static const QColor coral = QColor::fromRgbF(1, 0.42f, 0.32f);
    return coral;
}

// The size is set in pixels, so it doesn't depend on the screen's DPI. Halves round away from
// zero: 12.5 gives 13 and 13.5 gives 14, so 12.5 and 13 look the same.
QFont settingsFont(double points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(int(std::lround(points)));
    font.setWeight(weight);
    return font;
}

namespace {

// Opacity runs from 0 (invisible) to 1 (solid).
QColor whiteAt(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

QLabel* label(const QString& text, double points, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(settingsFont(points, weight));
    // Changes a copy of the label's own palette, so its other colours stay as they were; QLabel
    // draws its text with WindowText.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

QLabel* greyLine(const QString& text, QWidget* parent)
{
    QLabel* l = label(text, 12, QFont::Normal, whiteAt(0.55), parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- Pill

Pill::Pill(const QString& title, bool on, QWidget* parent) : QAbstractButton(parent), on_(on)
{
    // The pill isn't checkable: a click emits clicked but leaves on_ alone, and the look changes
    // when the owner calls setOn().
    setText(title);
    setFont(settingsFont(12.5, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void Pill::setOn(bool on)
{
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize Pill::sizeHint() const
{
    // The title keeps its natural width: a long one widens the pill instead of being cut.
    return {fontMetrics().horizontalAdvance(text()) + 2 * padding_, 30};
}

void Pill::setPadding(int padding)
{
    padding_ = padding;
    // The width comes from sizeHint() and the size policy is fixed, so the layout must be told to
    // ask again.
    updateGeometry();
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    // An off pill has no background, just its white title.
    if (on_) {
        p.setPen(Qt::NoPen);
        p.setBrush(settingsTint());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QColor text = on_ ? QColor(0, 0, 0, 217) : QColor(Qt::white);
    p.setPen(text);
    p.setFont(font());
    // Qualified because the local colour named text hides the method.
    p.drawText(r, Qt::AlignCenter, QAbstractButton::text());
}

// ---- IconButton

IconButton::IconButton(const QString& symbol, double points, QSize frame, const QString& accessibleTitle,
                       QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), points_(points), frame_(frame)
{
    // The button shows a symbol and no text, so this title is what screen readers and the tooltip
    // give.
    setAccessibleName(accessibleTitle);
    setToolTip(accessibleTitle);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(frame);
}

void IconButton::setSymbol(const QString& symbol)
{
    // The tooltip and accessible name keep their first title, even when the new symbol means
    // something else.
    symbol_ = symbol;
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(isEnabled() ? 1.0 : 0.25);
    platform::drawSymbol(p, QRectF(rect()), symbol_, whiteAt(0.6), points_ * platform::iconScale);
}

// ---- Switch

Switch::Switch(const QString& accessibleTitle, QWidget* parent) : QAbstractButton(parent)
{
    // Being checkable, it flips itself on a click and emits toggled. It also does so when code
    // calls setChecked with a new value, so whoever merely shows a stored value has to block its
    // signals.
    setCheckable(true);
    setAccessibleName(accessibleTitle);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? settingsTint() : whiteAt(0.2));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob keeps a gap of 2 inside the track. In a widget of 40 by 24 the track spans 1 to 39
    // across and is 22 high, so the knob is 18 wide and starts at 19 when on and at 3 when off.
    const double d = r.height() - 4;
    const double x = isChecked() ? r.right() - 2 - d : r.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

// ---- GroupPanel

void GroupPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(whiteAt(0.055));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// ---- Group_

namespace {

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), whiteAt(0.1)); }
};

} // namespace

// The title label is made only when there is a title, but the note label is made in any case and
// hidden when unused, so setNote() can bring one in later.
Group_::Group_(const std::optional<QString>& title, const std::optional<QString>& note, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    if (title) layout->addWidget(label(*title, 14, QFont::Bold, Qt::white, this));
    box_ = new GroupPanel(this);
    content_ = new QVBoxLayout(box_);
    content_->setContentsMargins(14, 4, 14, 4);
    content_->setSpacing(0);
    layout->addWidget(box_);
    note_ = greyLine(note.value_or(QString()), this);
    note_->setVisible(note.has_value());
    layout->addWidget(note_);
}

void Group_::add(QWidget* widget)
{
    // The panel becomes the parent and so deletes the widget with itself. Widgets stack in the
    // order they are added.
    widget->setParent(box_);
    content_->addWidget(widget);
}

// Returns the line so that the caller can hide it together with the row it sets apart.
QWidget* Group_::addDivider()
{
    auto* divider = new Divider(box_);
    content_->addWidget(divider);
    return divider;
}

void Group_::setNote(const std::optional<QString>& note)
{
    // nullopt hides the line, while an empty string leaves an empty line showing.
    note_->setText(note.value_or(QString()));
    note_->setVisible(note.has_value());
}

QString Group_::noteText() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the window isn't shown yet, and the note would seem missing.
    return note_->isHidden() ? QString() : note_->text();
}

// ---- Row

Row::Row(const QString& title, const std::optional<QString>& detail, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content)
{
    setMinimumHeight(42);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = label(title, 13.5, QFont::Medium, Qt::white, this);
    detail_ = greyLine(detail.value_or(QString()), this);
    detail_->setVisible(detail.has_value());
    texts->addWidget(title_);
    texts->addWidget(detail_);
    // The texts take all spare width, which pushes the content to the right edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    // The content may be null for a row of text alone. Adding it to the layout makes the row its
    // parent.
    if (content) layout->addWidget(content, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void Row::setDetail(const std::optional<QString>& detail)
{
    detail_->setText(detail.value_or(QString()));
    detail_->setVisible(detail.has_value());
}

// ---- Choice

namespace {

// One button of a Choice. It paints a fill only when checked, so the bar behind shows through the
// others, and it expands sideways so that the segments fill the bar.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFont(settingsFont(12.5, QFont::Medium));
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 26}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(settingsTint());
            p.drawRoundedRect(r, 6, 6);
        }
        p.setPen(isChecked() ? QColor(0, 0, 0, 217) : QColor(Qt::white));
        p.drawText(r, Qt::AlignCenter, text());
    }
};

class SegmentBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(whiteAt(0.08));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

} // namespace

Choice::Choice(const QString& title, const QStringList& labels, int chosen, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 9, 0, 9);
    layout->setSpacing(7);
    layout->addWidget(label(title, 13.5, QFont::Medium, Qt::white, this));
    auto* bar = new SegmentBar(this);
    auto* segments = new QHBoxLayout(bar);
    segments->setContentsMargins(1, 1, 1, 1);
    segments->setSpacing(0);
    // The exclusive group unchecks the old segment when another is checked. Each segment's id is
    // its index in the labels, which chosen(), setChosen() and picked rely on.
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], bar);
        buttons_->addButton(segment, i);
        segments->addWidget(segment);
    }
    layout->addWidget(bar);
    setChosen(chosen);
    // idClicked comes from clicks and not from setChecked, so setChosen() doesn't emit picked. A
    // click on the segment already chosen does emit it.
    connect(buttons_, &QButtonGroup::idClicked, this, &Choice::picked);
}

int Choice::chosen() const
{
    // Gives -1 while no segment is checked, as when the constructor got an index outside the
    // labels.
    return buttons_->checkedId();
}

void Choice::setChosen(int index)
{
    // An index without a segment leaves the current choice as it is.
    if (QAbstractButton* b = buttons_->button(index)) b->setChecked(true);
}

QAbstractButton* Choice::segment(int index) const
{
    return buttons_->button(index);
}

int Choice::count() const
{
    return int(buttons_->buttons().size());
}

// ---- Heading

Heading::Heading(const QString& text, const std::optional<QString>& detail, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    text_ = label(text, 28, QFont::Bold, Qt::white, this);
    layout->addWidget(text_);
    // No pointer to the detail label is kept, so setText() can change just the large text.
    if (detail) {
        QLabel* d = label(*detail, 13, QFont::Normal, whiteAt(0.55), this);
        d->setWordWrap(true);
        layout->addWidget(d);
    }
}

void Heading::setText(const QString& text)
{
    text_->setText(text);
}

// ---- Scenery

namespace {

// The base height and amplitude are fractions of the picture's height, measured from the top; the
// phase is in radians.
struct Hill {
    double base, amplitude, phase;
    const char* day;
    const char* evening;
};

// Ordered from back to front: each hill lies lower than the one before and is painted over it.
constexpr Hill hills[] = {
    {0.64, 0.10, 0.6, "#8CCBB5", "#4A3568"},
    {0.74, 0.12, 2.4, "#4FA58F", "#33284F"},
    {0.86, 0.07, 4.4, "#25776C", "#211B38"},
};

// Blends each channel in a straight line, t = 0 giving day and t = 1 evening. Halfway between a
// red of 140 and one of 74 it gives 107.
QColor mix(const char* day, const char* evening, double t)
{
    const QColor a = colorFromHex(QString::fromLatin1(day));
    const QColor b = colorFromHex(QString::fromLatin1(evening));
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

Scenery::Scenery(QWidget* parent) : QWidget(parent)
{
    // The picture is decoration, so clicks pass through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    motion_.setDuration(500);
    motion_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        amount_ = v.toDouble();
        update();
    });
}

void Scenery::setEvening(bool evening)
{
    // evening_ is the goal and amount_ is what is drawn now. Setting the same goal again must not
    // restart a running fade.
    if (evening_ == evening) return;
    evening_ = evening;
    motion_.stop();
    // Starts from what is drawn now, so turning back midway doesn't jump: at 0.3 on the way to
    // evening, it fades from 0.3 down to 0.
    motion_.setStartValue(amount_);
    motion_.setEndValue(evening ? 1.0 : 0.0);
    motion_.start();
}

// Jumps to the goal without the fade. The motion stops first, or its next value would overwrite
// the amount.
void Scenery::settle()
{
    motion_.stop();
    amount_ = evening_ ? 1.0 : 0.0;
    update();
}

// A closed shape: up the left edge, along a sine curve of 40 straight pieces, then down the right
// edge. The y axis points down, so a positive sine lowers the ridge. With base 0.64, amplitude
// 0.10 and phase 0.6, the left end lies at about 0.70 of the height.
QPainterPath Scenery::hillPath(double w, double h, double base, double amplitude, double phase)
{
    QPainterPath path(QPointF(0, h));
    path.lineTo(0, (base + amplitude * std::sin(phase)) * h);
    for (int i = 1; i <= 40; ++i) {
        const double t = i / 40.0;
        path.lineTo(t * w, (base + amplitude * std::sin(4.2 * t + phase)) * h);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

void Scenery::draw(QPainter& painter, const QRectF& rect, double t)
{
    painter.save();
    // Everything below counts from the rectangle's corner; the save and restore around it give the
    // caller the painter back as it was.
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = rect.width(), h = rect.height();
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, mix("#5FB2D6", "#1E1B3A", t));
    sky.setColorAt(0.5, mix("#BFE4EC", "#5B3A6E", t));
    sky.setColorAt(1, mix("#F8EBD0", "#E5735A", t));
    painter.fillRect(QRectF(0, 0, w, h), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix("#FFE9A8", "#F6E7CF", t));
    // The diameter follows the width alone, so the disc stays round in any shape of picture. It
    // climbs a little towards evening: at a height of 200 its centre goes from 48 to 40. The hills
    // come after it and may cover it.
    const double d = 0.15 * w;
    const double cy = (0.24 + (0.2 - 0.24) * t) * h;
    painter.drawEllipse(QPointF(0.8 * w, cy), d / 2, d / 2);
    for (const Hill& hill : hills) {
        painter.setBrush(mix(hill.day, hill.evening, t));
        painter.drawPath(hillPath(w, h, hill.base, hill.amplitude, hill.phase));
    }
    painter.restore();
}

void Scenery::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // Repaints for other reasons reuse the cached picture. Comparing the amounts exactly works
    // because drawnAmount_ is a plain copy of amount_.
    if (drawn_.size() != size() * ratio || drawnAmount_ != amount_) {
        drawn_ = QPixmap(size() * ratio);
        // Lets the painter work in widget units: a widget of 300 by 200 at ratio 2 gets a pixmap
        // of 600 by 400 and still draws as 300 by 200.
        drawn_.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, and the corners outside the rounded clip are not
        // painted, so they must start transparent.
        drawn_.fill(Qt::transparent);
        QPainter p(&drawn_);
        p.setRenderHint(QPainter::Antialiasing);
        if (radius_ > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), radius_, radius_);
            p.setClipPath(clip);
        }
        draw(p, QRectF(rect()), amount_);
        drawnAmount_ = amount_;
    }
    QPainter(this).drawPixmap(0, 0, drawn_);
}

} // namespace kestrove
