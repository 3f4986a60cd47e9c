/*
 * Serves the dials on D-Bus and turns the calls that arrive into Qt signals. DialTriggerService
 * holds the connection, the name and the keys, while the DialTriggerAdaptor it registers receives
 * the calls, checks who is calling and emits the service's signals. start and stop bring the
 * object and the name up and down together, and bus_ is set only while both are in place. The keys
 * live in the service, so they can be set before it starts and survive a restart.
 */
#include "platform/wayland/DialTriggerService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>

#include <unistd.h>

namespace kestrove::platform {

std::optional<DialTrigger::Dial> dialNamed(const QString& name)
{
    if (name == QLatin1String("files")) return DialTrigger::Dial::files;
    if (name == QLatin1String("tools")) return DialTrigger::Dial::tools;
    return std::nullopt;
}

QString dialName(DialTrigger::Dial dial)
{
    // Every value but files is spelled "tools", so a new dial needs its own case here as well as
    // in dialNamed.
    return dial == DialTrigger::Dial::files ? QStringLiteral("files") : QStringLiteral("tools");
}

// The object on the bus. A separate object so that the service's own slots and signals are
// never exported.
class DialTriggerAdaptor final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrove.Dial")
public:
    DialTriggerAdaptor(DialTriggerService& service, uint callerUid) : service_(service), callerUid_(callerUid) {}

public Q_SLOTS:
    // A void slot still gets an empty reply from Qt when the caller waits for one; an error sent
    // from inside answer takes its place.
    void Open(const QString& dial) { answer(dial, std::nullopt); }
    void OpenAt(const QString& dial, int x, int y) { answer(dial, QPoint(x, y)); }
    void Ready(int version)
    {
        if (callerIsOurUser()) Q_EMIT service_.scriptReady(version);
    }
    // Qt sends the return value as the first output and the reference parameter as the second,
    // which gives the order files, tools.
    QString Keys(QString& tools)
    {
        if (!callerIsOurUser()) return {};
        tools = service_.toolsKeys();
        return service_.filesKeys();
    }

Q_SIGNALS:
    void KeysChanged(const QString& files, const QString& tools);

private:
    // A session bus takes only its user's connections, but a bus set up otherwise must not let
    // another user put a dial over this one's screen.
    bool callerIsOurUser()
    {
        // message().service() is the caller's unique bus name, so this works only while a bus call
        // is being handled. The bus is asked synchronously; if the caller has already left, the
        // reply is invalid and the call is refused.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (uid.isValid() && uid.value() == callerUid_) return true;
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user running Kestrove may open its dials"));
        return false;
    }

    void answer(const QString& name, std::optional<QPoint> pointer)
    {
        // A refusal has already sent its error reply, so there is nothing more to answer.
        if (!callerIsOurUser()) return;
        const auto dial = dialNamed(name);
        if (!dial) {
            sendErrorReply(QString::fromLatin1(kUnknownDialError),
                           QStringLiteral("No dial is named \"%1\"; the dials are \"files\" and \"tools\"").arg(name));
            return;
        }
        Q_EMIT service_.triggered(DialTrigger{*dial, pointer});
    }

    DialTriggerService& service_;
    uint callerUid_;
};

DialTriggerService::DialTriggerService(QObject* parent) : QObject(parent)
{}

DialTriggerService::~DialTriggerService()
{
    stop();
}

bool DialTriggerService::start()
{
    return start(QDBusConnection::sessionBus(), uint(::getuid()));
}

bool DialTriggerService::start(const QDBusConnection& bus, uint callerUid)
{
    // Starting again first drops the earlier registration, so a failed restart leaves the service
    // stopped.
    stop();
    error_.clear();
    if (!bus.isConnected() || !bus.interface()) {
        error_ = QStringLiteral("no session bus: ") + bus.lastError().message();
        return false;
    }
    // The object before the name: a caller that sees the name appear calls at once (the GNOME
    // Shell extension says Ready and asks the keys), and must find the object there.
    auto adaptor = std::make_unique<DialTriggerAdaptor>(*this, callerUid);
    // Registering needs a non-const connection; the copy refers to the same underlying one.
    QDBusConnection connection(bus);
    if (!connection.registerObject(QString::fromLatin1(kTriggerObjectPath), adaptor.get(),
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        error_ = QStringLiteral("the dial object could not be served: ") + connection.lastError().message();
        return false;
    }
    const QString name = QString::fromLatin1(kTriggerBusName);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        error_ = reply.isValid() ? name + QStringLiteral(" is owned by another program on the session bus")
                                 : name + QStringLiteral(" could not be taken: ") + reply.error().message();
        // The object went up before the name, so it is withdrawn here, before the adaptor is
        // destroyed on return.
        connection.unregisterObject(QString::fromLatin1(kTriggerObjectPath));
        return false;
    }
    // The members are set only now that both registrations have succeeded, which is what lets
    // running() test bus_ alone.
    bus_ = std::make_unique<QDBusConnection>(bus);
    adaptor_ = std::move(adaptor);
    return true;
}

void DialTriggerService::stop()
{
    if (!bus_) return;
    // The object comes off the bus while the adaptor still exists. A second stop() finds bus_
    // empty and does nothing.
    bus_->unregisterObject(QString::fromLatin1(kTriggerObjectPath));
    // A bus that went away has taken the name with it.
    if (bus_->isConnected() && bus_->interface())
        bus_->interface()->unregisterService(QString::fromLatin1(kTriggerBusName));
    adaptor_.reset();
    bus_.reset();
}

bool DialTriggerService::running() const
{
    return bus_ != nullptr;
}

void DialTriggerService::setKeys(const QString& files, const QString& tools)
{
    if (files == filesKeys_ && tools == toolsKeys_) return;
    // Stored before the signal goes out, so a Keys call made in response already gets the new
    // values. While the service is stopped they are only stored.
    filesKeys_ = files;
    toolsKeys_ = tools;
    if (adaptor_) Q_EMIT adaptor_->KeysChanged(files, tools);
}

} // namespace kestrove::platform

#include "DialTriggerService.moc"
