#include "platform/dbus/ColourPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace kestrove::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// The user may take as long as they like over the pick; the call itself only starts it.
constexpr int kCallTimeoutMs = 10000;

// The (ddd) the portal answers in "color", each component in 0...1.
std::optional<QColor> colourOf(const QVariantMap& results)
{
    const QVariant value = results.value(QStringLiteral("color"));
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
    double r = 0, g = 0, b = 0;
    argument.beginStructure();
    argument >> r >> g >> b;
    argument.endStructure();
    // Components outside 0...1 (colours beyond sRGB) are held at the nearest edge.
    return QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                            float(std::clamp(b, 0.0, 1.0)));
}

// Waits for the Response of one request, from the portal alone: another program on the bus
// can't hand us a colour by sending a signal on the same path. It listens on the path the portal will use before the
// call goes out, so that an answer that comes quickly is not missed, and again on the path the
// portal hands back when that differs (older portals ignore the token).
class PickRequest final : public QObject {
    Q_OBJECT
public:
    PickRequest(const QDBusConnection& bus, std::function<void(PortalColour)> done) : bus_(bus), done_(std::move(done))
    {}

    void start()
    {
        if (!bus_.isConnected()) return finish({});
        const QString token = QStringLiteral("kestrove%1").arg(QRandomGenerator::global()->generate());
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("PickColor"));
        call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return finish({});
            const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
            if (!handle.isEmpty() && !paths_.contains(handle)) listen(handle);
        });
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results)
    {
        PortalColour answer;
        if (code == 1) {
            answer.outcome = PortalColour::Outcome::cancelled;
        } else if (code == 0) {
            if (const std::optional<QColor> colour = colourOf(results)) {
                answer.outcome = PortalColour::Outcome::picked;
                answer.colour = *colour;
            }
        }
        finish(answer);
    }

private:
    void listen(const QString& path)
    {
        paths_ << path;
        bus_.connect(kService, path, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    }

    void finish(const PortalColour& answer)
    {
        if (!done_) return;
        for (const QString& path : std::as_const(paths_))
            bus_.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                            SLOT(response(uint, QVariantMap)));
        auto done = std::move(done_);
        done_ = nullptr;
        deleteLater();
        done(answer);
    }

    QDBusConnection bus_;
    std::function<void(PortalColour)> done_;
    QStringList paths_;
};

} // namespace

void pickColourThroughPortal(const QDBusConnection& bus, std::function<void(PortalColour)> done)
{
    auto* request = new PickRequest(bus, std::move(done));
    // Answers always come later, never inside the call.
    QTimer::singleShot(0, request, &PickRequest::start);
}

void pickColourThroughPortal(std::function<void(PortalColour)> done)
{
    pickColourThroughPortal(QDBusConnection::sessionBus(), std::move(done));
}

} // namespace kestrove::platform

#include "ColourPortal.moc"
