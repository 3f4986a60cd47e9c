#pragma once

#include "core/HotKey.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kestrove {

namespace platform {
class KeyGrabber;
}

// The global shortcuts of the four hot actions. The delegate registers the settings' hot keys
// at launch and after each change of them, and runs the action `pressed` hands it.
class HotKeyCenter final : public QObject {
    Q_OBJECT
public:
    // The desktop's key grabs; none (no X server) refuses every shortcut.
    explicit HotKeyCenter(std::unique_ptr<platform::KeyGrabber> grabber);
    // Gives every grab back: a shortcut the app took never outlives it.
    ~HotKeyCenter();
    HotKeyCenter(const HotKeyCenter&) = delete;
    HotKeyCenter& operator=(const HotKeyCenter&) = delete;

    // Replaces every registration with the shortcuts of `hotKeys` (keyed by the case name of
    // a HotAction; other keys are ignored) and answers the actions that did not get theirs,
    // in case order: taken by another program, or a key this keyboard has no place for. An
    // action without an entry is neither registered nor answered.
    QList<HotAction> registerKeys(const QMap<QString, HotKey>& hotKeys);
    // Gives back every shortcut.
    void unregisterAll();

Q_SIGNALS:
    void pressed(HotAction action);

private:
    std::unique_ptr<platform::KeyGrabber> grabber_;
};

} // namespace kestrove
