#pragma once

#include "core/Dial.h"

#include <QObject>

#include <optional>

namespace kestrove {

// What a dial view draws: the dial, what the pointer is over, where the centre knob points and
// whether the dial is shown. The dial panel owns one for its whole life; the settings window's
// live preview makes its own. Each field announces its own changes.
class DialModel final : public QObject {
    Q_OBJECT

public:
    explicit DialModel(QObject* parent = nullptr);

    const Dial& dial() const { return dial_; }
    void setDial(const Dial& dial);

    const std::optional<DialSelection>& selection() const { return selection_; }
    void setSelection(const std::optional<DialSelection>& selection);

    // Radians, 0 up and clockwise; counts whole turns instead of wrapping, so an animated knob
    // never spins back across the wrap-around.
    double knobAngle() const { return knobAngle_; }
    void setKnobAngle(double angle);

    bool visible() const { return visible_; }
    void setVisible(bool visible);

    // Turns the knob towards the pointer at the unscaled offset (x, y) and updates the
    // selection; true when the selection changed.
    bool updateSelection(double x, double y);

    // What a drop or release would run now: the selected slice's action; none over no slice or
    // "More", which only holds options.
    std::optional<Action> selectedAction() const;

Q_SIGNALS:
    void dialChanged();
    void selectionChanged();
    void knobAngleChanged();
    void visibleChanged();

private:
    Dial dial_;
    std::optional<DialSelection> selection_;
    double knobAngle_ = 0;
    bool visible_ = false;
};

} // namespace kestrove
