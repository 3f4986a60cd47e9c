#pragma once

#include "platform/wayland/DialTrigger.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// The session-bus face of the app that a compositor's key binding or script calls to open a
// dial: the name below on the object below, with the methods Open(s dial) and
// OpenAt(s dial, i x, i y), the pointer in the compositor's global logical coordinates;
// Ready(i version), which the app's KWin script and GNOME Shell extension call when they
// start; and Keys() -> (s files, s tools), the dials' keys as GNOME writes them, with the
// signal KeysChanged(s files, s tools) when they change.
inline constexpr char kTriggerBusName[] = "org.kestrove.Kestrove";
inline constexpr char kTriggerObjectPath[] = "/org/kestrove/Dial";
inline constexpr char kTriggerInterface[] = "org.kestrove.Dial";
// The error a call naming no dial of ours is refused with.
inline constexpr char kUnknownDialError[] = "org.kestrove.Dial.Error.UnknownDial";

// The dial a caller names ("files", "tools", exactly); none for anything else.
std::optional<DialTrigger::Dial> dialNamed(const QString& name);
QString dialName(DialTrigger::Dial dial);

class DialTriggerAdaptor;

class DialTriggerService final : public QObject {
    Q_OBJECT
public:
    explicit DialTriggerService(QObject* parent = nullptr);
    ~DialTriggerService() override;

    // Takes the bus name on the session bus and serves the object; false when that fails, with
    // the reason in error(). The name is never queued for nor taken from a running owner.
    bool start();
    // The same on `bus`, answering only calls from connections of the user `callerUid`.
    bool start(const QDBusConnection& bus, uint callerUid);
    // Gives the name and the object back; also done on destruction.
    void stop();

    bool running() const;

    // The dials' keys the GNOME Shell extension grabs ("<Alt>z"; empty: none), answered by
    // Keys; a change is signalled on the bus while the service runs.
    void setKeys(const QString& files, const QString& tools);
    const QString& filesKeys() const { return filesKeys_; }
    const QString& toolsKeys() const { return toolsKeys_; }
    // Why start() failed, in English for the log.
    const QString& error() const { return error_; }

Q_SIGNALS:
    // A call that named a dial of ours, on the thread the service lives on.
    void triggered(const kestrove::platform::DialTrigger& trigger);
    // A compositor script of the app's started, and says which version it is.
    void scriptReady(int version);

private:
    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<DialTriggerAdaptor> adaptor_;
    QString error_;
    QString filesKeys_;
    QString toolsKeys_;
};

} // namespace kestrove::platform
