#pragma once

#include "app/DropIntake.h"

#include <QObject>
#include <QTimer>

class QMimeData;

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

namespace platform {
class InputSampler;
}
// Not included: its modifier names clash with core's optionKey, which the dial panel's
// header brings along when both are compiled together.
struct GestureEngine;
enum class GestureOutcome;

// The input tick: twenty times a second it samples the global input, steps the gesture engine
// and hands the outcome to the shell. A key or a button going down or up between ticks is
// stepped on at once (where the sampler tells of it), and so is the end of the quick keys'
// hold: the dial opens when its key goes down, not up to a tick later. A file dial needs the dragged content first, which the
// source hands only to its current target: the shell shows the dial window, still empty, under
// the pointer; the tick nudges the pointer so the source notices the window, and the window's
// drag-enter reports the content through dragRead (the pointer is nudged again every 0.2 s
// meanwhile). A drag that offers nothing readable within 1 s opens no dial.
class InputTick final : public QObject {
    Q_OBJECT

public:
    // What the shell does. Each one may be left empty.
    struct Shell {
        std::function<void()> checkPasteboard;                // the clipboard history's look, on every tick
        std::function<bool()> clicking;                       // a dial waits for a click: the gesture rests
        std::function<void()> showDragTarget;                 // the empty dial window under the pointer
        std::function<void(const DropContent&)> openFileDial; // the drag's content is known
        std::function<void()> hideDragTarget;                 // the drag had nothing to read
        std::function<void()> openQuickDial;
        std::function<void()> choose;    // a quick key let go: run the slice under the pointer
        std::function<void()> cancel;    // close the dial
        std::function<void()> dragEnded; // the button went up while the file dial was open
    };

    InputTick(GestureEngine& engine, std::unique_ptr<platform::InputSampler> sampler, Shell shell,
              QObject* parent = nullptr);
    ~InputTick() override;

    // Seconds since some fixed moment; the tests set a clock of their own.
    std::function<double()> clock;
    // Moves the pointer so that the drag source notices the new window; the tests fake it.
    std::function<void()> nudge;

    // Ticks every 0.05 s from now on, and steps whenever the sampler tells of a change.
    void start();
    void stop();
    void pollTick();
    // One step of the gesture on the input as it is now, between ticks.
    void stepNow();

    // The dial window, made the drag's target, reports what the drag carries (none: nothing
    // usable). Ignored unless the tick is waiting for it.
    void dragRead(const std::optional<DropContent>& content);
    // The dial window's drag-enter: while the tick waits for it, what the drag carries is read
    // (picture data noted, not fetched) and handed to dragRead; otherwise nothing is read.
    void dragEntered(const QMimeData& data);
    bool readingDrag() const { return readSince_.has_value(); }

    static constexpr double readLimit = 1.0;
    static constexpr int renudgeTicks = 4;

private:
    void step(bool tick);
    void carryOut(GestureOutcome outcome, double now, bool tick);
    void awaitHold(double now);
    void endRead(const std::optional<DropContent>& content);

    GestureEngine& engine_;
    std::unique_ptr<platform::InputSampler> sampler_;
    Shell shell_;
    QTimer timer_;
    QTimer hold_; // fires when the quick keys have been held long enough
    std::optional<double> readSince_;
    int readTicks_ = 0;
};

} // namespace kestrove
