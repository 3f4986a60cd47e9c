#include "app/InputTick.h"

#include "app/GestureEngine.h"

#include "platform/x11/X11Input.h"
#include "platform/x11/Xdnd.h"

#include <chrono>
#include <cmath>

namespace kestrove {

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F, class... A>
void call(const F& f, A&&... args)
{
    if (f) f(std::forward<A>(args)...);
}

} // namespace

InputTick::InputTick(GestureEngine& engine, std::unique_ptr<platform::InputSampler> sampler, Shell shell,
                     QObject* parent)
    : QObject(parent),
      clock(steadySeconds),
      nudge([] { platform::nudgePointer(); }),
      engine_(engine),
      sampler_(std::move(sampler)),
      shell_(std::move(shell))
{
    timer_.setInterval(50);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &InputTick::pollTick);
    hold_.setSingleShot(true);
    hold_.setTimerType(Qt::PreciseTimer);
    connect(&hold_, &QTimer::timeout, this, &InputTick::stepNow);
}

InputTick::~InputTick() = default;

void InputTick::start()
{
    timer_.start();
    if (sampler_) sampler_->watch([this] { stepNow(); });
}

void InputTick::stop()
{
    timer_.stop();
    hold_.stop();
    if (sampler_) sampler_->watch(nullptr);
}

void InputTick::pollTick()
{
    call(shell_.checkPasteboard);
    step(true);
}

void InputTick::stepNow()
{
    step(false);
}

void InputTick::step(bool tick)
{
    if (shell_.clicking && shell_.clicking()) return;
    if (!sampler_) return;
    const platform::InputState state = sampler_->sample();
    InputSample sample;
    sample.time = clock();
    sample.mouseDown = state.primaryButton;
    sample.modifiers = state.modifiers;
    sample.dragCount = state.dragCount;
    sample.keyCount = state.keyCount;
    carryOut(engine_.step(sample), sample.time, tick);
    awaitHold(sample.time);
}

void InputTick::awaitHold(double now)
{
    // The quick keys are held alone: the step that opens the quick dial comes when the hold
    // ends, not at the tick after it.
    if (engine_.state != GestureEngine::State::idle || !engine_.quickSince || engine_.quickBlocked) {
        hold_.stop();
        return;
    }
    const double left = *engine_.quickSince + GestureEngine::quickHold - now;
    if (left <= 0 || hold_.isActive()) return;
    hold_.start(int(std::ceil(left * 1000)) + 1);
}

void InputTick::carryOut(GestureOutcome outcome, double now, bool tick)
{
    switch (outcome) {
    case GestureOutcome::openFileDial:
        readSince_ = now;
        readTicks_ = 0;
        call(shell_.showDragTarget);
        call(nudge);
        return;
    case GestureOutcome::openQuickDial: call(shell_.openQuickDial); return;
    case GestureOutcome::choose: call(shell_.choose); return;
    case GestureOutcome::cancel: call(shell_.cancel); return;
    case GestureOutcome::dragEnded:
        if (readingDrag()) {
            // Let go before anything could be read: no dial was shown, nothing to close later.
            readSince_.reset();
            call(shell_.hideDragTarget);
            return;
        }
        call(shell_.dragEnded);
        return;
    case GestureOutcome::nothing:
        if (!readingDrag() || !tick) return;
        if (now - *readSince_ >= readLimit) {
            endRead(std::nullopt);
            return;
        }
        // A source that looked before the window was there, or that keeps its own picture of
        // the windows on screen, may have missed it: the pointer is nudged again now and then.
        if (++readTicks_ % renudgeTicks == 0) call(nudge);
        return;
    }
}

void InputTick::dragRead(const std::optional<DropContent>& content)
{
    if (readingDrag()) endRead(content);
}

void InputTick::dragEntered(const QMimeData& data)
{
    if (readingDrag()) endRead(peekDropContent(data));
}

void InputTick::endRead(const std::optional<DropContent>& content)
{
    readSince_.reset();
    if (content) {
        call(shell_.openFileDial, *content);
        return;
    }
    engine_.rest();
    call(shell_.hideDragTarget);
}

} // namespace kestrove
