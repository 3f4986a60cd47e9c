#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include <memory>

namespace kestrove::platform {

class X11Link;

// Every press of a pointer button anywhere on the screen, over other programs' windows too and
// during their grabs, for as long as the watch exists: XInput 2's raw button presses on the
// root window. A tap of a touchpad, pressed and released within a few milliseconds, counts as
// well. Made only while someone needs it: each press wakes the app.
class ButtonPresses final : public QObject {
    Q_OBJECT

public:
    // `display` empty: the app's own X connection (or $DISPLAY when Qt does not run on X11).
    // None without an X server or without XInput 2.1.
    static std::unique_ptr<ButtonPresses> watch(const QByteArray& display = {});
    ~ButtonPresses() override;

Q_SIGNALS:
    // `button`: 1 left, 2 middle, 3 right, 4 to 7 the wheel's steps, higher ones extra buttons.
    // `where`: the pointer on the screen just after the press.
    void pressed(int button, QPoint where);

private:
    explicit ButtonPresses(std::shared_ptr<X11Link> link);
    bool start();

    std::shared_ptr<X11Link> link_;
    int handler_ = 0;
    uint8_t inputOpcode_ = 0;
};

} // namespace kestrove::platform
