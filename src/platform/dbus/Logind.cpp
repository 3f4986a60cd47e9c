/*
 * Holds a logind inhibitor by keeping the descriptor that the Inhibit call returns, and reads
 * logind's list of current inhibitors. A take drops what is held and sends the call; its reply
 * handler stores the descriptor only if no later take or release has advanced attempts_. Replies
 * come through the event loop, so nothing here blocks. The list reader shares only the service
 * names with the inhibitor and keeps no state between calls.
 */
#include "platform/dbus/Logind.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

#include <optional>

namespace kestrove::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Why logind gave no inhibitor: a bus with no logind on it, or one that never answered, is not
// a refusal.
LidInhibitor::Answer answerOf(const QDBusMessage& reply)
{
    // A reply that is not an error gets here only when it carried no usable descriptor, and counts
    // as refused.
    if (reply.type() != QDBusMessage::ErrorMessage) return LidInhibitor::Answer::refused;
    static const QStringList absent{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                    QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                    QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                    QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
                                    QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                    QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                                    QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface")};
    // An error outside the list, such as org.freedesktop.DBus.Error.AccessDenied, is read as
    // logind saying no.
    return absent.contains(reply.errorName()) ? LidInhibitor::Answer::unavailable : LidInhibitor::Answer::refused;
}

// A password dialog may come first, so the answer can take as long as the user does.
constexpr int kTakeTimeoutMs = 120000;

class LogindLidInhibitor final : public QObject, public LidInhibitor {
public:
    explicit LogindLidInhibitor(const QDBusConnection& bus) : bus_(bus) {}

    void take(const QString& who, const QString& why, std::function<void(Answer)> done) override
    {
        release();
        // The number that must still match when the reply comes. On a new object release() makes
        // attempts_ 1 and this line makes it 2; a release before the reply makes it 3, so the
        // handler finds 2 against 3 and drops the answer.
        const quint64 attempt = ++attempts_;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
        call << QStringLiteral("handle-lid-switch:sleep") << who << why << QStringLiteral("block");
        // Without this flag the service is told not to prompt, so a policy that needs a password
        // would fail the call instead of asking.
        call.setInteractiveAuthorizationAllowed(true);
        // As a child of this object the watcher dies with it, so the handler can't run on a
        // destroyed inhibitor; an answer still pending then is not reported.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTakeTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, attempt, done = std::move(done)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    std::optional<QDBusUnixFileDescriptor> fd;
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                        const auto value = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
                        if (value.isValid()) fd = value;
                    }
                    // A release or another take since the call makes this answer stale; dropping
                    // the descriptor here closes it, which ends that inhibitor at once.
                    if (attempt != attempts_) {
                        if (done) done(Answer::overtaken);
                        return;
                    }
                    // Stored before done runs, so held() already gives the new state inside the
                    // callback.
                    fd_ = fd;
                    if (done) done(fd_ ? Answer::held : answerOf(reply));
                });
    }

    void release() override
    {
        // Makes a pending take stale too; closing the descriptor alone would let a late reply
        // bring the inhibitor back.
        ++attempts_;
        fd_.reset();
    }

    bool held() const override { return fd_.has_value(); }

private:
    QDBusConnection bus_;
    std::optional<QDBusUnixFileDescriptor> fd_;
    quint64 attempts_ = 0;
};

} // namespace

std::unique_ptr<LidInhibitor> makeLidInhibitor()
{
    return makeLidInhibitor(QDBusConnection::systemBus());
}

std::unique_ptr<LidInhibitor> makeLidInhibitor(const QDBusConnection& bus)
{
    return std::make_unique<LogindLidInhibitor>(bus);
}

void listSystemInhibitors(std::function<void(std::vector<InhibitorEntry>)> done)
{
    listInhibitors(QDBusConnection::systemBus(), std::move(done));
}

void listInhibitors(const QDBusConnection& bus, std::function<void(std::vector<InhibitorEntry>)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("ListInhibitors"));
    // No object owns this watcher, so the handler has to delete it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         std::vector<InhibitorEntry> entries;
                         const QDBusMessage reply = w->reply();
                         if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                             // The const matters: it selects the reading forms of beginStructure
                             // and endArray, where a non-const argument would pick the ones that
                             // write.
                             const auto argument = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
                             // Another layout is not read at all and the list stays empty. The
                             // extraction below has to follow this order: four strings, then two
                             // unsigned integers.
                             if (argument.currentSignature() == QLatin1String("a(ssssuu)")) {
                                 argument.beginArray();
                                 while (!argument.atEnd()) {
                                     InhibitorEntry e;
                                     argument.beginStructure();
                                     argument >> e.what >> e.who >> e.why >> e.mode >> e.uid >> e.pid;
                                     argument.endStructure();
                                     entries.push_back(e);
                                 }
                                 argument.endArray();
                             }
                         }
                         done(std::move(entries));
                     });
}

} // namespace kestrove::platform
