/*
 * Holds the state a dial is drawn from and turns pointer offsets into knob and selection changes.
 * Each setter returns early on an equal value, so a signal means a real change and follows the
 * write. updateSelection feeds the current selection back into selectionAt, and selectedAction
 * reads the outcome.
 */
#include "dial/DialModel.h"

#include "dial/DialGeometry.h"

#include <cmath>
#include <numbers>

namespace kestrove {

DialModel::DialModel(QObject* parent) : QObject(parent)
{}

void DialModel::setDial(const Dial& dial)
{
    if (dial == dial_) return;
    dial_ = dial;
    Q_EMIT dialChanged();
}

void DialModel::setSelection(const std::optional<DialSelection>& selection)
{
    if (selection == selection_) return;
    selection_ = selection;
    Q_EMIT selectionChanged();
}

void DialModel::setKnobAngle(double angle)
{
    if (angle == knobAngle_) return;
    knobAngle_ = angle;
    Q_EMIT knobAngleChanged();
}

void DialModel::setVisible(bool visible)
{
    if (visible == visible_) return;
    visible_ = visible;
    Q_EMIT visibleChanged();
}

bool DialModel::updateSelection(double x, double y)
{
    // This close to the centre a tiny move swings the angle widely, so the knob holds still.
    if (std::hypot(x, y) > 12) {
        // The shorter way round, keeping count of whole turns.
        const double d = std::remainder(offsetAngle(x, y) - knobAngle_, 2 * std::numbers::pi);
        // A knob at 6.2 with the pointer at 0.1 has d ≈ 0.18 and goes on to 6.38.
        if (std::fabs(d) > 0.005) setKnobAngle(knobAngle_ + d);
    }
    QList<int> counts;
    counts.reserve(dial_.slices.size());
    for (const DialSlice& slice : dial_.slices) counts.append(int(slice.options.size()));
    const auto next = selectionAt(counts, selection_, x, y);
    if (next == selection_) return false;
    setSelection(next);
    return true;
}

std::optional<Action> DialModel::selectedAction() const
{
    if (!selection_) return std::nullopt;
    // setDial leaves the selection as it is, so the index may lie outside the new dial.
    if (selection_->slice < 0 || selection_->slice >= dial_.slices.size()) return std::nullopt;
    const Action action = dial_.actionAt(*selection_);
    if (action.kind() == Action::Kind::more) return std::nullopt;
    return action;
}

} // namespace kestrove
