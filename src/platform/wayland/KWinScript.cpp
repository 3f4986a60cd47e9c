#include "platform/wayland/KWinScript.h"

#include "platform/wayland/DialTriggerService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace kestrove::platform {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
constexpr int kTimeoutMs = 5000;

// A JavaScript string literal of `text`, quoted and escaped as JSON writes it.
QString literal(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QDBusMessage scriptingCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(kwinService, scriptingPath, scriptingInterface, method);
    m.setArguments(arguments);
    return m;
}

QDBusMessage runScript(const QString& path)
{
    return QDBusMessage::createMethodCall(kwinService, path, QStringLiteral("org.kde.kwin.Script"),
                                          QStringLiteral("run"));
}

class KWinDialKeysScript final : public DialKeysScript {
public:
    KWinDialKeysScript(const QDBusConnection& bus, QString folder)
        : bus_(bus), path_(QDir(folder).filePath(QStringLiteral("kestrove-dial-keys.js"))), guard_(new QObject)
    {}
    ~KWinDialKeysScript() override { unload(); }

    void load(const KWinShortcuts& shortcuts, std::function<void(const QString&)> done) override
    {
        // Whatever was loading before is over: its answers go nowhere.
        guard_.reset(new QObject);
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(kwinScriptSource(shortcuts).toUtf8()) < 0 ||
            !file.commit()) {
            const QString why = QStringLiteral("the script could not be written to ") + path_;
            return later([done, why] { done(why); });
        }
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
        // From here KWin may hold it, whether or not its answer comes before the app quits.
        loaded_ = true;
        const QString name = QString::fromLatin1(kKWinScriptName);
        // One of ours already there is a stale run's or holds other keys: out with it first.
        // KWin answers false when there is none, which is no failure.
        call(scriptingCall(QStringLiteral("unloadScript"), {name}), [this, name, done](const QDBusMessage& unloaded) {
            if (unloaded.type() == QDBusMessage::ErrorMessage) return done(noKWin(unloaded));
            call(scriptingCall(QStringLiteral("loadScript"), {path_, name}), [this, done](const QDBusMessage& loaded) {
                if (loaded.type() == QDBusMessage::ErrorMessage) return done(noKWin(loaded));
                const int id = loaded.arguments().isEmpty() ? -1 : loaded.arguments().constFirst().toInt();
                if (id < 0) return done(QStringLiteral("KWin refused to load the script"));
                // KWin 5 serves the loaded script as "/<id>", KWin 6 as "/Scripting/Script<id>".
                call(runScript(QStringLiteral("/%1").arg(id)), [this, id, done](const QDBusMessage& ran) {
                    if (ran.type() != QDBusMessage::ErrorMessage) return done(QString());
                    call(runScript(QStringLiteral("/Scripting/Script%1").arg(id)), [done](const QDBusMessage& again) {
                        if (again.type() != QDBusMessage::ErrorMessage) return done(QString());
                        done(QStringLiteral("KWin did not run the script: ") + again.errorMessage());
                    });
                });
            });
        });
    }

    void unload() override
    {
        guard_.reset(new QObject);
        if (!loaded_) return;
        loaded_ = false;
        QDBusConnection(bus_).call(
            scriptingCall(QStringLiteral("unloadScript"), {QString::fromLatin1(kKWinScriptName)}), QDBus::Block, 1000);
        QFile::remove(path_);
    }

private:
    static QString noKWin(const QDBusMessage& error)
    {
        return QStringLiteral("KWin's scripting did not answer: ") + error.errorMessage();
    }

    // Calls without blocking; `then` runs with the answer unless load or unload came since.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then)
    {
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus_).asyncCall(message, kTimeoutMs), guard_.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [then = std::move(then)](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             then(w->reply());
                         });
    }

    void later(std::function<void()> f) { QMetaObject::invokeMethod(guard_.get(), std::move(f), Qt::QueuedConnection); }

    QDBusConnection bus_;
    QString path_;
    std::unique_ptr<QObject> guard_;
    bool loaded_ = false;
};

} // namespace

QString kwinScriptSource(const KWinShortcuts& shortcuts)
{
    // The shortcut's name holds its keys: KWin's shortcut store keeps a chord bound to the name
    // it was first registered under, even once that script is gone, and a shortcut of another
    // name on the same chord never fires.
    QString source =
        QStringLiteral("// Kestrove's dial keys, put here by the app while it runs and taken out when it ends.\n"
                       "var service = %1, path = %2, iface = %3;\n"
                       "function openDial(dial) {\n"
                       "    var p = workspace.cursorPos;\n"
                       "    callDBus(service, path, iface, \"OpenAt\", dial, p.x, p.y);\n"
                       "}\n")
            .arg(literal(QString::fromLatin1(kTriggerBusName)), literal(QString::fromLatin1(kTriggerObjectPath)),
                 literal(QString::fromLatin1(kTriggerInterface)));
    const auto shortcut = [&](const QString& dial, const QString& title, const QString& keys) {
        source += QStringLiteral("registerShortcut(%1, %2, %3, function () { openDial(%4); });\n")
                      .arg(literal(QStringLiteral("kestrove-%1-%2").arg(dial, keys)), literal(title), literal(keys),
                           literal(dial));
    };
    shortcut(QStringLiteral("files"), QStringLiteral("Kestrove: open the file dial during a drag"), shortcuts.files);
    if (!shortcuts.tools.isEmpty())
        shortcut(QStringLiteral("tools"), QStringLiteral("Kestrove: open the quick tools"), shortcuts.tools);
    source += QStringLiteral("callDBus(service, path, iface, \"Ready\", %1);\n").arg(kKWinScriptVersion);
    return source;
}

std::unique_ptr<DialKeysScript> kwinDialKeysScript(const QDBusConnection& bus, const QString& folder)
{
    return std::make_unique<KWinDialKeysScript>(bus, folder);
}

std::unique_ptr<DialKeysScript> kwinDialKeysScript()
{
    return kwinDialKeysScript(QDBusConnection::sessionBus(),
                              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

} // namespace kestrove::platform
