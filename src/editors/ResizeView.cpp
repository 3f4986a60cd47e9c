/*
 * Lets the user pick a percentage or a typed width, previews the resulting size and saves resized
 * copies. Picker and field both lead to `refresh()`, which asks for the current target and sets
 * the preview and the save button from it. An empty optional stands for input that can't be used,
 * all the way from `wholeNumber` through `resizeTarget` to the label. The preview is worked out
 * from one original size, while the job applies the target to each file.
 */
#include "editors/ResizeView.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "tools/JobRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kestrove {

namespace {

// In the order of the picker's segments, whose index is used directly on this table. The final 0
// means that the typed width counts instead of a percentage.
constexpr double kPercents[] = {25, 50, 75, 0};

int segmentOf(double percent)
{
    // Exact comparison works because these small whole numbers are held exactly by a double.
    for (int i = 0; i < 4; ++i)
        if (kPercents[i] == percent) return i;
    return 3;
}

QString secondaryStyle()
{
    return QStringLiteral("color: palette(placeholder-text);");
}

} // namespace

std::optional<qint64> wholeNumber(const QString& text)
{
    int i = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+'))) i = 1;
    // Empty text and a lone sign have no digits and are refused here.
    if (i >= text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        // Gathered as a negative number, whose range reaches one further than the positive one.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so negating it would overflow. Without a minus
    // sign the text was 9223372036854775808, one more than qint64 can hold.
    if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -value;
}

std::optional<ResizeTarget> resizeTarget(double percent, const QString& width, QSize original)
{
    // A percentage wins, and the width text is not even read, so a bad entry left in the field
    // does no harm.
    if (percent > 0) return ResizeTarget::percent(percent);
    const auto number = wholeNumber(width);
    // Checked while still 64 bits wide, so the cast to int below can't cut a huge number down to
    // one that looks valid.
    if (!number || *number < 1 || *number > kLargestResizeSide) return std::nullopt;
    const ResizeTarget target = ResizeTarget::width(int(*number));
    // A tall picture can pass the limit in height although its width is allowed. Without a known
    // original width there is no ratio to check, and the width alone decides.
    if (original.width() > 0) {
        try {
            if (resizedSize(original, target).height() > kLargestResizeSide) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return target;
}

QString sizeLabel(double width, double height)
{
    // The casts drop any fraction instead of rounding: 12.9 is shown as 12.
    return QString::number(qint64(width)) + QStringLiteral(" × ") + QString::number(qint64(height));
}

std::optional<QString> resizedSizeText(QSize original, const std::optional<ResizeTarget>& target)
{
    if (!target) return std::nullopt;
    try {
        const QSize size = resizedSize(original, *target);
        return sizeLabel(size.width(), size.height());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ResizeView::ResizeView(QStringList urls, QSize original, EditorHooks hooks, double percent, QString width,
                       QWidget* parent)
    : QWidget(parent), urls_(std::move(urls)), original_(original), hooks_(std::move(hooks)), percent_(percent)
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 18);
    picker_ = new SegmentedPicker(
        localize("Size"), {QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), localize("Width")},
        segmentOf(percent_), this);
    column->addWidget(picker_, 0, Qt::AlignLeft);

    widthRow_ = new QWidget(this);
    auto* widthLine = new QHBoxLayout(widthRow_);
    widthLine->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(width, widthRow_);
    field_->setPlaceholderText(localize("Width"));
    field_->setFixedWidth(90);
    auto* unit = new QLabel(localize("pixels wide"), widthRow_);
    unit->setStyleSheet(secondaryStyle());
    widthLine->addWidget(field_);
    widthLine->addWidget(unit);
    widthLine->addStretch(1);
    column->addWidget(widthRow_);

    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(10);
    QFont big = font();
    big.setPointSizeF(13);
    auto* before = new QLabel(sizeLabel(original_.width(), original_.height()), this);
    auto* arrow = new QLabel(QStringLiteral("→"), this);
    newSize_ = new QLabel(this);
    for (QLabel* label : {before, arrow, newSize_}) label->setFont(big);
    before->setStyleSheet(secondaryStyle());
    arrow->setStyleSheet(secondaryStyle());
    // Replaces the plain font set in the loop, so that the new size stands out from the old one.
    QFont bold = big;
    bold.setWeight(QFont::DemiBold);
    newSize_->setFont(bold);
    sizes->addWidget(before);
    sizes->addWidget(arrow);
    sizes->addWidget(newSize_);
    sizes->addStretch(1);
    column->addLayout(sizes);

    if (urls_.size() >= 2) {
        auto* note = new QLabel(format(localize("Shown for the first of %d pictures"), qsizetype(urls_.size())), this);
        note->setStyleSheet(secondaryStyle());
        column->addWidget(note);
    }

    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);

    connect(picker_, &SegmentedPicker::chosen, this, [this](int index) {
        // `refresh()` reads `percent_`, so it is set first; the focus comes last, once the width
        // row has been made visible.
        percent_ = kPercents[index];
        refresh();
        if (percent_ == 0) field_->setFocus();
    });
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Needs the field, the label and the buttons, so it runs after all of them exist.
    refresh();
}

QString ResizeView::widthText() const
{
    return field_->text();
}

QString ResizeView::newSizeText() const
{
    return newSize_->text();
}

void ResizeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setText(QString::number(original_.width() / 2));
}

void ResizeView::refresh()
{
    widthRow_->setVisible(percent_ == 0);
    const auto chosen = target();
    // A dash stands in when there is no target or its size can't be worked out.
    newSize_->setText(resizedSizeText(original_, chosen).value_or(QStringLiteral("–")));
    buttons_->setSaveEnabled(chosen.has_value());
}

void ResizeView::save()
{
    const auto chosen = target();
    // Checked again here, so a call that doesn't come through the enabled button can't start a job
    // without a target.
    if (!chosen) return;
    // The target is copied out of the optional and the paths are copied too, so later changes in
    // the view don't reach the job.
    hooks_.save([urls = urls_, target = *chosen](const JobContext& ctx) {
        return runEach(urls, [&](const QString& file) { return resizeImage(ctx, file, target); });
    });
}

} // namespace kestrove
