/*
 * Arranges several pictures into one collage, with a live preview of shape, columns, gap and
 * background. Each control's handler copies `collage_`, changes one field and calls setCollage,
 * which stores the result and brings label, swatches and preview in line with it. The preview is
 * rendered from the reduced pictures in `small_`. Saving builds the collage from the urls instead,
 * inside a job that turns exceptions into recorded failures.
 */
#include "editors/CollageView.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "tools/ToolError.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr int kGapSteps = 1000;
constexpr double kGapHigh = 0.05;
constexpr int kMostAcross = 5;
constexpr int kPreviewWidth = 900;
const QSize kPreviewBox(512, 380);

} // namespace

const QStringList& collageBackgrounds()
{
    static const QStringList list{QStringLiteral("#FFFFFF"), QStringLiteral("#1B1B20"), QStringLiteral("#FF8C6E"),
                                  QStringLiteral("#CDEAF0"), QStringLiteral("#FBE3AC")};
    return list;
}

// Width over height, in the same order as the labels given to the shape picker in the constructor:
// 4:5 is 0.8. The two lists are matched by index, so a change to one needs the same change in the
// other.
const QList<double>& collageRatios()
{
    static const QList<double> list{1.0, 4.0 / 3, 16.0 / 9, 0.8};
    return list;
}

Collage startingCollage()
{
    Collage collage;
    collage.columns = 2;
    collage.gap = 0.015;
    collage.ratio = 1.0;
    collage.background = collageBackgrounds().first();
    return collage;
}

CollageView::CollageView(QStringList urls, QList<QImage> small, EditorHooks hooks, Collage collage, QWidget* parent)
    : QWidget(parent),
      urls_(std::move(urls)),
      small_(std::move(small)),
      hooks_(std::move(hooks)),
      collage_(std::move(collage))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    preview_ = new QLabel(this);
    preview_->setFixedSize(kPreviewBox);
    preview_->setAlignment(Qt::AlignCenter);
    column->addWidget(preview_);

    auto* form = new QFormLayout;
    // The search compares doubles exactly, so a ratio should be computed as in collageRatios: 16.0
    // / 9 is found at index 2, but 1.78 isn't found and gives 4, one past the last shape.
    const int shape =
        int(std::find(collageRatios().begin(), collageRatios().end(), collage_.ratio) - collageRatios().begin());
    shapes_ = new SegmentedPicker(
        localize("Shape"),
        {QStringLiteral("1:1"), QStringLiteral("4:3"), QStringLiteral("16:9"), QStringLiteral("4:5")}, shape, this);
    form->addRow(localize("Shape"), shapes_);
    // No more columns than pictures, and at most five: 3 pictures allow 3, 8 allow 5. The max with
    // 1 below keeps the range valid for an empty list, as std::clamp needs its upper bound not to
    // be under the lower.
    const int most = std::min(int(urls_.size()), kMostAcross);
    across_ = new QSpinBox(this);
    across_->setRange(1, std::max(1, most));
    // Only the box is limited here. With one picture and the starting 2 columns it shows 1, while
    // `collage_` keeps 2 until a control changes the number.
    across_->setValue(std::clamp(collage_.columns, 1, std::max(1, most)));
    acrossLabel_ = new QLabel(this);
    form->addRow(acrossLabel_, across_);
    gap_ = new QSlider(Qt::Horizontal, this);
    gap_->setRange(0, kGapSteps);
    // A gap of 0.015 out of 0.05 lands on step 300, and the handler below turns 300 back into
    // 0.015. Like the other controls, it gets its value before its signal is connected, so no
    // redraw starts halfway through construction.
    gap_->setValue(int(std::lround(collage_.gap / kGapHigh * kGapSteps)));
    form->addRow(localize("Gap"), gap_);
    column->addLayout(form);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    for (const QString& hex : collageBackgrounds()) {
        auto* chip = new Swatch({hex}, this);
        connect(chip, &Swatch::clicked, this, [this, hex] {
            Collage next = collage_;
            next.background = hex;
            setCollage(next);
        });
        chips->addWidget(chip);
        swatches_ << chip;
    }
    chips->addStretch(1);
    column->addLayout(chips);

    buttons_ = new EditorButtons(
        localize("Save a copy"), true, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);

    connect(shapes_, &SegmentedPicker::chosen, this, [this](int index) {
        Collage next = collage_;
        next.ratio = collageRatios()[index];
        setCollage(next);
    });
    connect(across_, &QSpinBox::valueChanged, this, [this](int value) {
        Collage next = collage_;
        next.columns = value;
        setCollage(next);
    });
    connect(gap_, &QSlider::valueChanged, this, [this](int step) {
        Collage next = collage_;
        next.gap = kGapHigh * step / kGapSteps;
        setCollage(next);
    });
    // Fills the still empty "Across" label, marks the swatch and draws the first preview, once all
    // the widgets that setCollage touches exist.
    setCollage(collage_);
}

void CollageView::setCollage(const Collage& collage)
{
    collage_ = collage;
    // Capped by the number of pictures, so the label doesn't promise 2 across when there is just
    // one.
    acrossLabel_->setText(format(localize("Across: %d"), std::min(qsizetype(collage_.columns), urls_.size())));
    for (Swatch* chip : swatches_) chip->setOn(chip->colours().first() == collage_.background);
    try {
        drawn_ = renderCollage(small_, collage_, kPreviewWidth);
    } catch (const std::exception&) {
        // A null picture stands for a failed drawing: the preview is hidden, the controls stay
        // usable, and the next change that draws successfully shows it again.
        drawn_ = QImage();
    }
    preview_->setVisible(!drawn_.isNull());
    if (!drawn_.isNull()) {
        const qreal dpr = preview_->devicePixelRatioF();
        QPixmap shown =
            QPixmap::fromImage(drawn_.scaled(kPreviewBox * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(dpr);
        preview_->setPixmap(shown);
    }
}

void CollageView::save()
{
    // Captures copies of the urls and settings, so later edits or closing the view don't affect
    // the job. All pictures go into a single makeCollage call, so an exception there means one
    // failure text and no output.
    hooks_.save([urls = urls_, collage = collage_](const JobContext& ctx) {
        JobResult result;
        try {
            result.outputs << makeCollage(ctx, urls, collage);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
        return result;
    });
}

} // namespace kestrove
