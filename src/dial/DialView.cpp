/*
 * Sets up the dial's widget and answers what its settings mean for size, palette, hub text and
 * backing shape. The model's signals drive it: changes of dial, selection and visibility go to
 * slots that work on the tweens, while a knob change only asks for a repaint. A 16 ms ticker
 * follows the motion, and each paint event hands over to render.
 */
#include "dial/DialView.h"

#include "dial/DialDrawing.h"

#include <QPainter>

#include <cmath>

namespace kestrove {

using namespace dialGeometry;
using namespace dialDrawing;

DialView::DialView(DialModel& model, bool preview, QWidget* parent) : QWidget(parent), model_(model), preview_(preview)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    clock_.start();
    ticker_.setInterval(16);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &DialView::tick);
    connect(&model_, &DialModel::dialChanged, this, &DialView::dialChanged);
    connect(&model_, &DialModel::selectionChanged, this, &DialView::selectionChanged);
    connect(&model_, &DialModel::visibleChanged, this, &DialView::visibleChanged);
    connect(&model_, &DialModel::knobAngleChanged, this, qOverload<>(&QWidget::update));
    // A model that is already visible sends no visibleChanged, so the view starts in its state
    // without motion.
    appear_.jump(model_.visible() ? 1 : 0);
    // Sizes lift_ for the dial the model already holds.
    dialChanged();
}

void DialView::setPrefs(const Prefs& prefs)
{
    if (prefs == prefs_) return;
    // Compared before prefs_ is overwritten; other settings leave the caches alone here.
    const bool shapeChanged =
        prefs.style != prefs_.style || prefs.namesOnDial != prefs_.namesOnDial || prefs.size != prefs_.size;
    prefs_ = prefs;
    if (shapeChanged) invalidateCaches();
    updateGeometry();
    update();
}

void DialView::setReduceMotion(bool on)
{
    reduceMotion_ = on;
}

QSize DialView::sizeHint() const
{
    const int side = int(std::lround(panelSide * prefs_.size));
    return {side, side};
}

void DialView::setDesktopDark(bool dark)
{
    if (dark == desktopDark_) return;
    desktopDark_ = dark;
    update();
}

DialPalette DialView::palette() const
{
    return dialPalette(prefs_, prefs_.mode == DialMode::automatic && desktopDark_);
}

QString DialView::centreText(const DialModel& model)
{
    const auto& selection = model.selection();
    const Dial& dial = model.dial();
    // The selection can be empty or point past a newly set dial; both show the caption.
    if (!selection || selection->slice < 0 || selection->slice >= dial.slices.size()) return dial.caption;
    const DialSlice& slice = dial.slices[selection->slice];
    if (selection->option && *selection->option >= 0 && *selection->option < slice.options.size()) {
        const DialOption& option = slice.options[*selection->option];
        if (option.symbol) return option.title; // the chip shows only its symbol
    }
    return slice.title; // a text chip already shows its own title
}

QPainterPath DialView::dialMask(int count, const Prefs& prefs)
{
    const QPointF c(panelSide / 2, panelSide / 2);
    QPainterPath mask;
    switch (prefs.style) {
    case DialStyle::classic:
    case DialStyle::tiles:
    case DialStyle::line: mask.addEllipse(c, ringRadius, ringRadius); break;
    case DialStyle::bloom: mask.addEllipse(c, ringRadius * 0.93, ringRadius * 0.93); break;
    case DialStyle::orbit: {
        const double step = 2 * pi / std::max(count, 1);
        const double r = orbitRadiusFor(count);
        // Bubble centres sit 89 points out, one step apart; a count of 0 leaves just the hub's
        // circle.
        for (int i = 0; i < count; ++i) mask.addEllipse(c + polar(labelRadius, i * step), r, r);
        mask.addEllipse(c, innerRadius, innerRadius);
        break;
    }
    }
    // Where circles overlap, the default odd-even fill would leave holes.
    mask.setFillRule(Qt::WindingFill);
    return mask;
}

void DialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter);
}

} // namespace kestrove
