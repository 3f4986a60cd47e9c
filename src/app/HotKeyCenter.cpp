/*
 * Ties the hot actions to desktop-wide key grabs and turns a grab's number back into its action.
 * registerKeys() releases what was held before it grabs anew, and a press returns through the
 * grabber's callback as the `pressed` signal. Without a grabber each requested action is answered
 * as failed.
 */
#include "app/HotKeyCenter.h"

#include "core/KeyCodes.h"
#include "platform/x11/HotKeys.h"
#include "platform/x11/KeyPositions.h"

#include <QCoreApplication>

namespace kestrove {

HotKeyCenter::HotKeyCenter(std::unique_ptr<platform::KeyGrabber> grabber) : grabber_(std::move(grabber))
{
    if (grabber_) {
        grabber_->onPressed = [this](int id) {
            const auto actions = allCases<HotAction>();
            // An id outside the case list is dropped.
            if (id >= 0 && id < int(actions.size())) Q_EMIT pressed(actions[std::size_t(id)]);
        };
    }
    // Otherwise a center that outlives the event loop would hold its grabs until its destructor
    // runs.
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                         [this] { unregisterAll(); });
}

HotKeyCenter::~HotKeyCenter()
{
    unregisterAll();
}

QList<HotAction> HotKeyCenter::registerKeys(const QMap<QString, HotKey>& hotKeys)
{
    unregisterAll();
    QList<HotAction> failed;
    for (const HotAction action : allCases<HotAction>()) {
        const auto entry = hotKeys.constFind(caseName(action));
        if (entry == hotKeys.constEnd()) continue;
        // The id is the action's position, as the stored shortcuts have always been numbered.
        const std::optional<quint8> keycode = platform::x11KeyCode(entry->code);
        if (!grabber_ || !keycode || !grabber_->grab(int(action), *keycode, entry->flags)) failed << action;
    }
    return failed;
}

void HotKeyCenter::unregisterAll()
{
    if (grabber_) grabber_->releaseAll();
}

} // namespace kestrove
