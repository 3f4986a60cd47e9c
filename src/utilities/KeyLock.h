#pragma once

#include "platform/x11/KeyboardGrab.h"
#include "utilities/UtilityPorts.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

// When the keyboard lock ends: both Ctrl keys held together for 0.8 s, or 300 s after it
// began. `check` runs every 0.1 s with the seconds since the lock began.
struct UnlockRule {
    static constexpr double holdSeconds = 0.8;
    static constexpr double limitSeconds = 300.0;

    std::optional<double> since; // since when both Ctrl keys are down; none while they are not

    // True when the lock ends now.
    bool check(double seconds, bool leftCtrl, bool rightCtrl);
};

// The panel in the middle of the screen while the keyboard is locked, with its Unlock button.
class KeyLockView final : public QWidget {
public:
    explicit KeyLockView(std::function<void()> unlock, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Holds back every key press so that the keyboard can be wiped clean, until both Ctrl keys are
// held for 0.8 s, the panel's Unlock button is pressed, or five minutes have passed. The grab
// and the unlock rule run on a thread of their own (see KeyboardGrab). Lives on the main thread.
class KeyLock final : public QObject, public KeyLockPort {
public:
    using MakeGrab = std::function<std::unique_ptr<platform::KeyboardGrab>()>;
    explicit KeyLock(
        MakeGrab makeGrab = [] { return platform::makeKeyboardGrab(); }, QObject* parent = nullptr);
    ~KeyLock() override;

    // Locks the keyboard and shows the panel; `locked` also when it already was (nothing
    // changes then, the five minutes are not restarted), `failed` when the keyboard can't be
    // grabbed (no X display, or another app holds it). X11 asks no permission for a grab, so
    // it never answers `needsPermission`.
    Start start() override;

    // Unlocks and hides the panel; harmless when unlocked. The owner also calls it at exit.
    void stop() override;

    bool isOn() const override { return isOn_; }

    // The panel while locked, for tests.
    QWidget* panel() const { return panel_.get(); }

private:
    MakeGrab makeGrab_;
    std::unique_ptr<platform::KeyboardGrab> grab_;
    std::unique_ptr<KeyLockView> panel_;
    bool isOn_ = false;
    quint64 generation_ = 0;
};

} // namespace kestrove
