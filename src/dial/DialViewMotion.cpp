/*
 * Moves the dial between its states by giving tweens new targets and letting a timer repaint until
 * they settle. The slots for the model's signals retarget lift_, chips_ and appear_ and start the
 * ticker; tick stops it once nothing moves and drops chip groups that have faded out. The tweens
 * are sampled by clock time, so a late tick skips ahead rather than slowing the motion. settle and
 * renderSettled jump to the targets, the second putting the running tweens back afterwards.
 */
#include "dial/DialView.h"

#include "dial/DialDrawing.h"

#include <cmath>

namespace kestrove {

using namespace dialGeometry;
using namespace dialDrawing;

namespace {

constexpr int selectionMs = 120;
constexpr int appearLeadMs = 16; // one frame at 60 Hz

} // namespace

// The step response of an underdamped spring: 0 at the start, past 1, then back to it. damping
// must stay below 1, or omegaD is zero or not a number. With 0.26 and 0.78 the peak is about 1.02,
// and after 600 ms less than 0.00002 is left, so ending there shows no jump.
double springProgress(double seconds, double response, double damping)
{
    const double omega = 2 * pi / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(omegaD * seconds) + decay / omegaD * std::sin(omegaD * seconds));
}

double Tween::at(qint64 now) const
{
    if (duration <= 0 || now >= start + duration) return to;
    const double p = std::clamp(double(now - start) / duration, 0.0, 1.0);
    double eased;
    if (curve == Curve::spring)
        eased = springProgress(p * duration / 1000.0, 0.26, 0.78);
    else
        eased = 1 - std::pow(1 - p, 3);
    return from + (to - from) * eased;
}

void Tween::retarget(double target, qint64 now, int durationMs, Curve shape)
{
    // A repeated target must not restart a running tween.
    if (target == to && !settled(now)) return;
    // Read before the other fields change, so a reversed motion goes on from where it is.
    from = at(now);
    to = target;
    start = now;
    duration = durationMs;
    curve = shape;
}

void Tween::jump(double value)
{
    from = to = value;
    duration = 0;
}

void DialView::dialChanged()
{
    lift_.clear();
    lift_.resize(model_.dial().slices.size());
    chips_.clear();
    dropContentSprites();
    // Needs lift_ resized and chips_ emptied first. The settle after it shows the new dial without
    // selection motion, and ends a running appearance too.
    selectionChanged();
    settle();
}

void DialView::selectionChanged()
{
    const qint64 t = now();
    const auto& selection = model_.selection();
    const int n = int(model_.dial().slices.size());
    for (int i = 0; i < lift_.size(); ++i)
        lift_[i].retarget(selection && selection->slice == i ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);

    const int chipSlice = selection && selection->slice < n ? selection->slice : -1;
    bool found = false;
    for (ChipGroup& group : chips_) {
        const bool current = group.slice == chipSlice;
        // A group still fading out is turned round, so a slice never has two.
        found = found || current;
        group.amount.retarget(current ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);
        for (int j = 0; j < group.lit.size(); ++j)
            group.lit[j].retarget(current && selection->option == j ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);
    }
    if (!found && chipSlice >= 0 && !model_.dial().slices[chipSlice].options.isEmpty()) {
        ChipGroup group;
        group.slice = chipSlice;
        group.amount.retarget(1, t, selectionMs, Tween::Curve::easeOut);
        group.lit.resize(model_.dial().slices[chipSlice].options.size());
        // The chips of a new group arrive already lit or unlit, as the group itself is still
        // fading in.
        for (int j = 0; j < group.lit.size(); ++j) group.lit[j].jump(selection->option == j ? 1 : 0);
        chips_.append(group);
    }
    startTicking();
}

void DialView::visibleChanged()
{
    const DialMotion motion = appearMotion();
    const double target = model_.visible() ? 1 : 0;
    // Shown, the first frame drawn is already a frame into the motion: drawn at its still start
    // it would show nothing, and the dial would come a frame later than it could.
    const qint64 start = model_.visible() ? now() - appearLeadMs : now();
    switch (motion) {
    case DialMotion::pop:
    case DialMotion::turn: appear_.retarget(target, start, 600, Tween::Curve::spring); break;
    case DialMotion::fade: appear_.retarget(target, start, 160, Tween::Curve::easeOut); break;
    case DialMotion::none: appear_.jump(target); break;
    }
    startTicking();
}

void DialView::settle()
{
    for (Tween& tween : lift_) tween.jump(tween.to);
    appear_.jump(appear_.to);
    for (ChipGroup& group : chips_) {
        group.amount.jump(group.amount.to);
        for (Tween& lit : group.lit) lit.jump(lit.to);
    }
    // After the jumps, a target of 0 means fully gone.
    chips_.removeIf([](const ChipGroup& g) { return g.amount.to == 0; });
    ticker_.stop();
    update();
}

void DialView::startTicking()
{
    if (!ticker_.isActive()) ticker_.start();
    update();
}

void DialView::tick()
{
    const qint64 t = now();
    bool moving = !appear_.settled(t);
    for (const Tween& tween : lift_) moving = moving || !tween.settled(t);
    for (const ChipGroup& group : chips_) {
        moving = moving || !group.amount.settled(t);
        for (const Tween& lit : group.lit) moving = moving || !lit.settled(t);
    }
    chips_.removeIf([t](const ChipGroup& g) { return g.amount.to == 0 && g.amount.settled(t); });
    if (!moving) ticker_.stop();
    // Also after stopping, so the frame at rest gets painted.
    update();
}

void DialView::renderSettled(QPainter& painter)
{
    const Tween appear = appear_;
    const QList<Tween> lift = lift_;
    const QList<ChipGroup> chips = chips_;
    // Shown even when the model is hidden; the ticker is left alone.
    appear_.jump(1);
    for (Tween& tween : lift_) tween.jump(tween.to);
    for (ChipGroup& group : chips_) {
        group.amount.jump(group.amount.to);
        for (Tween& lit : group.lit) lit.jump(lit.to);
    }
    render(painter);
    appear_ = appear;
    lift_ = lift;
    chips_ = chips;
}

} // namespace kestrove
