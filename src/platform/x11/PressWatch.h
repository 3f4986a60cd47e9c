#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

namespace kestrove::platform {

// Tells of every press of a pointer button anywhere on the screen, also in other programs'
// windows, while it is started; the tests fake it.
class PressWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PressWatch() override = default;
    virtual void start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // Where the pointer was, in screen coordinates.
    void pressed(QPoint position);
};

// The X server's raw button presses (XInput 2, see ButtonPresses); none away from X11.
std::unique_ptr<PressWatch> x11PressWatch();

} // namespace kestrove::platform
