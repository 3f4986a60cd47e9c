#include "platform/x11/PressWatch.h"

#include "platform/x11/ButtonPresses.h"
#include "platform/x11/X11Windows.h"

namespace kestrove::platform {

namespace {

// The raw button presses of XInput 2, watched only while started: each press wakes the app.
class X11PressWatch final : public PressWatch {
public:
    void start() override
    {
        if (presses_) return;
        presses_ = ButtonPresses::watch();
        if (!presses_) return;
        // Told once the X event has been handled: the receiver may stop the watch.
        connect(
            presses_.get(), &ButtonPresses::pressed, this,
            [this](int button, QPoint where) {
                // The left, middle and right buttons press; the wheel's steps don't.
                if (button >= 1 && button <= 3) Q_EMIT pressed(where);
            },
            Qt::QueuedConnection);
    }
    void stop() override { presses_.reset(); }

private:
    std::unique_ptr<ButtonPresses> presses_;
};

} // namespace

std::unique_ptr<PressWatch> x11PressWatch()
{
    if (!onX11()) return nullptr;
    return std::make_unique<X11PressWatch>();
}

} // namespace kestrove::platform
