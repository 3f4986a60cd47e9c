/*
 * Asks for a size limit in megabytes, shows what the video would become under it and, on save,
 * hands over a job that fits each file to it. Presets and typed text both set megabytes_ and end
 * in refresh(), which renews the estimate and decides whether saving is possible. The estimate and
 * save() convert through the same targetBytes(), so the limit judged is the limit used.
 */
#include "editors/FitView.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "editors/ResizeView.h"
#include "tools/JobRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrove {

namespace {

constexpr double kMegabyte = 1'000'000;

} // namespace

double startingTarget(qint64 original)
{
    if (original > 30'000'000) return 25;
    // Half the original in whole megabytes, at least 1: 13,000,000 bytes give 6.5, rounded to 7,
    // and 600,000 give 1.
    return std::max(std::round(double(original) / 2'000'000), 1.0);
}

std::optional<qint64> targetBytes(double megabytes)
{
    // Fractions of a byte are dropped. The range is checked before the cast, since converting a
    // double that doesn't fit is undefined.
    const double bytes = std::trunc(megabytes * kMegabyte);
    // 2^63 is exactly representable; anything from there on doesn't fit.
    if (!std::isfinite(bytes) || bytes >= 9223372036854775808.0 || bytes < -9223372036854775808.0) return std::nullopt;
    return qint64(bytes);
}

FitEstimate fitEstimate(qint64 original, double megabytes, double seconds, QSizeF size, double fps)
{
    const auto target = targetBytes(megabytes);
    if (!target) return {localize("That's too small for this video"), false};
    // Asked before any plan is made; an original exactly as large as the target counts as under
    // it.
    if (original <= *target) return {localize("It's already under that size"), false};
    const auto plan = fitBudget(*target, true, seconds, size.width(), size.height(), fps);
    if (!plan) return {localize("That's too small for this video"), false};
    return {format(localize("About %@, instead of %@"), sizeLabel(plan->width, plan->height),
                   sizeLabel(size.width(), size.height())),
            true};
}

FitView::FitView(QStringList urls, qint64 original, double seconds, QSizeF size, double fps, EditorHooks hooks,
                 double megabytes, QWidget* parent)
    : QWidget(parent),
      urls_(std::move(urls)),
      original_(original),
      seconds_(seconds),
      size_(size),
      fps_(fps),
      hooks_(std::move(hooks)),
      megabytes_(megabytes)
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    // Narrow presets and field leave the label its whole text in both languages.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new QLabel(localize("Stay under"), this));
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("MB"));
    field_->setFixedWidth(64);
    field_->setMinimumHeight(30);
    row->addWidget(field_);
    row->addWidget(new QLabel(QStringLiteral("MB"), this));
    row->addStretch(1);
    for (int preset : {10, 25, 100}) {
        auto* button = new QPushButton(QString::number(preset), this);
        button->setMinimumHeight(30);
        button->setFixedWidth(44);
        connect(button, &QPushButton::clicked, this, [this, preset] { setMegabytes(preset); });
        row->addWidget(button);
        presets_ << button;
    }
    column->addLayout(row);
    estimate_ = new QLabel(this);
    estimate_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    column->addWidget(estimate_);
    // Saving starts disabled; the setMegabytes() call at the end decides it from the first
    // estimate.
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);

    // textEdited reports only the user's typing, so the setText() in setMegabytes() doesn't come
    // back here and rewrite a half-typed number.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that reads as no number leaves the size as it was, as a number field does.
        bool ok = false;
        const double value = QLocale().toDouble(text.trimmed(), &ok);
        if (ok) {
            megabytes_ = value;
            refresh();
        }
    });
    // Needs the field, the estimate and the buttons, so it runs after all of them exist.
    setMegabytes(megabytes_);
}

void FitView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing sets the starting target, in place of the constructor's value; later
    // ones keep what the user chose.
    if (shown_) return;
    shown_ = true;
    setMegabytes(startingTarget(original_));
}

void FitView::setMegabytes(double megabytes)
{
    megabytes_ = megabytes;
    // Written in the locale that the field is read with. Fifteen digits hide binary rounding, so
    // 0.1 reads as 0.1.
    field_->setText(QLocale().toString(megabytes, 'g', 15));
    refresh();
}

void FitView::refresh()
{
    const FitEstimate estimate = fitEstimate(original_, megabytes_, seconds_, size_, fps_);
    estimate_->setText(estimate.line);
    buttons_->setSaveEnabled(estimate.savable);
}

void FitView::save()
{
    const auto target = targetBytes(megabytes_);
    // Without a usable target nothing is handed over and the editor stays open.
    if (!target) return;
    hooks_.save([urls = urls_, target = *target](const JobContext& ctx) {
        return runEach(urls, [&](const QString& file) { return fitVideo(ctx, file, target); });
    });
}

} // namespace kestrove
