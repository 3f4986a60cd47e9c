/*
 * Reads the battery state from UPower with two property requests in a row. The first tells whether
 * the computer runs on battery and decides whether there is a result at all; the second adds the
 * charge level if it can be had. Both go through get, which turns a failed call into an empty
 * value, and nothing is cached between reads.
 */
#include "platform/dbus/UPower.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace kestrove::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");

class UPowerMonitor final : public QObject, public BatteryMonitor {
public:
    explicit UPowerMonitor(const QDBusConnection& bus) : bus_(bus) {}

    void read(std::function<void(std::optional<BatteryState>)> done) override
    {
        get(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
            QStringLiteral("OnBattery"), [this, done = std::move(done)](std::optional<QVariant> onBattery) mutable {
                // Without this answer the second request is not sent, and done gets no state.
                if (!onBattery) {
                    done(std::nullopt);
                    return;
                }
                BatteryState state;
                state.onBattery = onBattery->toBool();
                get(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                    QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("Percentage"),
                    [state, done = std::move(done)](std::optional<QVariant> percentage) mutable {
                        bool ok = false;
                        // The ok flag tells a real charge of 0 from a missing or non-numeric one:
                        // 0 is stored, while the others leave percentage as it was and the state
                        // is still delivered.
                        const double value = percentage ? percentage->toDouble(&ok) : 0.0;
                        if (ok) state.percentage = value;
                        done(state);
                    });
            });
    }

private:
    void get(const QString& path, const QString& interface, const QString& property,
             std::function<void(std::optional<QVariant>)> done)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << interface << property;
        // The time-out holds for each request, so a read can take up to about 10 seconds. The
        // watcher is a child of this object and goes with it, which keeps the captured this valid;
        // done is then not called.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [done = std::move(done)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        done(std::nullopt);
                        return;
                    }
                    // Properties.Get wraps its result in a variant, so one layer is taken off to
                    // reach the plain value.
                    done(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant());
                });
    }

    QDBusConnection bus_;
};

} // namespace

std::unique_ptr<BatteryMonitor> makeBatteryMonitor()
{
    return makeBatteryMonitor(QDBusConnection::systemBus());
}

std::unique_ptr<BatteryMonitor> makeBatteryMonitor(const QDBusConnection& bus)
{
    return std::make_unique<UPowerMonitor>(bus);
}

} // namespace kestrove::platform
