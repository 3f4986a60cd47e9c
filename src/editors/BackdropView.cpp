/*
 * Lets the user tune a backdrop for pictures against a live preview, then hands the work to a job.
 * The controls share one state, `backdrop_`: a handler copies it, changes one field and passes the
 * copy to setBackdrop, which stores it, marks the matching swatch and redraws. The preview is
 * drawn from the reduced picture, while save gives the job the urls and the current settings.
 */
#include "editors/BackdropView.h"

#include "core/Texts.h"
#include "tools/EditorJobs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// The sliders move in steps this fine; the values themselves are fractions.
constexpr int kSteps = 1000;
constexpr double kMarginLow = 0.02, kMarginHigh = 0.25, kCornerLow = 0, kCornerHigh = 0.08;
const QSize kPreviewBox(512, 360);

// Rounds to the nearest step rather than cutting off: a margin of 0.08 gives 0.06 / 0.23 * 1000 =
// 260.87, so step 261. `high` must differ from `low`.
int stepOf(double value, double low, double high)
{
    return int(std::lround((value - low) / (high - low) * kSteps));
}
// The inverse of stepOf, exact only to one step: margin step 261 comes back as 0.08003. The
// product is already a double when it is divided, so no fraction is lost.
double valueOf(int step, double low, double high)
{
    return low + (high - low) * step / kSteps;
}

} // namespace

Backdrop startingBackdrop()
{
    Backdrop backdrop;
    backdrop.colours = backdropPresets().first();
    backdrop.margin = 0.08;
    backdrop.corner = 0.02;
    backdrop.shadow = true;
    return backdrop;
}

BackdropView::BackdropView(QStringList urls, QImage small, EditorHooks hooks, Backdrop backdrop, QWidget* parent)
    : QWidget(parent),
      urls_(std::move(urls)),
      small_(std::move(small)),
      hooks_(std::move(hooks)),
      backdrop_(std::move(backdrop))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    preview_ = new QLabel(this);
    preview_->setFixedSize(kPreviewBox);
    preview_->setAlignment(Qt::AlignCenter);
    column->addWidget(preview_);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const QStringList& preset : backdropPresets()) {
        auto* chip = new Swatch(preset, this);
        connect(chip, &Swatch::clicked, this, [this, preset] {
            Backdrop next = backdrop_;
            next.colours = preset;
            setBackdrop(next);
        });
        chips->addWidget(chip);
        swatches_ << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    auto* form = new QFormLayout;
    margin_ = new QSlider(Qt::Horizontal, this);
    margin_->setRange(0, kSteps);
    // Set before the signals are connected below, so placing the slider doesn't write the rounded
    // value back into `backdrop_`. The exact starting margin stays until the user moves the
    // slider.
    margin_->setValue(stepOf(backdrop_.margin, kMarginLow, kMarginHigh));
    corner_ = new QSlider(Qt::Horizontal, this);
    corner_->setRange(0, kSteps);
    corner_->setValue(stepOf(backdrop_.corner, kCornerLow, kCornerHigh));
    form->addRow(localize("Margin"), margin_);
    form->addRow(localize("Corners"), corner_);
    column->addLayout(form);
    shadow_ = new QCheckBox(localize("Shadow"), this);
    shadow_->setChecked(backdrop_.shadow);
    column->addWidget(shadow_);

    buttons_ = new EditorButtons(
        localize("Save a copy"), true, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);

    connect(margin_, &QSlider::valueChanged, this, [this](int step) {
        Backdrop next = backdrop_;
        next.margin = valueOf(step, kMarginLow, kMarginHigh);
        setBackdrop(next);
    });
    connect(corner_, &QSlider::valueChanged, this, [this](int step) {
        Backdrop next = backdrop_;
        next.corner = valueOf(step, kCornerLow, kCornerHigh);
        setBackdrop(next);
    });
    connect(shadow_, &QCheckBox::toggled, this, [this](bool on) {
        Backdrop next = backdrop_;
        next.shadow = on;
        setBackdrop(next);
    });
    // Draws the first preview and marks the starting swatch. It has to come last, since
    // setBackdrop uses the label and the swatches made above.
    setBackdrop(backdrop_);
}

void BackdropView::setBackdrop(const Backdrop& backdrop)
{
    backdrop_ = backdrop;
    // Compares whole colour lists, so no swatch is on when the colours match no preset.
    for (Swatch* chip : swatches_) chip->setOn(chip->colours() == backdrop_.colours);
    try {
        drawn_ = renderBackdrop(small_, backdrop_);
    } catch (const std::exception&) {
        drawn_ = QImage();
    }
    // A preview that can't be drawn is left out; the rest stays usable.
    preview_->setVisible(!drawn_.isNull());
    if (!drawn_.isNull()) {
        // Scales to the screen's real pixels and then tags the pixmap with the same ratio, so it
        // stays sharp yet fits the box. At a ratio of 2 the limit is 1024 x 720 pixels, shown as
        // 512 x 360.
        const qreal dpr = preview_->devicePixelRatioF();
        QPixmap shown =
            QPixmap::fromImage(drawn_.scaled(kPreviewBox * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(dpr);
        preview_->setPixmap(shown);
    }
}

void BackdropView::save()
{
    // The job captures copies instead of `this`, so it neither needs the view to stay alive nor
    // sees changes made after the click.
    hooks_.save(
        [urls = urls_, backdrop = backdrop_](const JobContext& ctx) { return backdropJob(ctx, urls, backdrop); });
}

} // namespace kestrove
