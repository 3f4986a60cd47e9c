/*
 * Installs the app's GNOME Shell extension from the built-in resources and asks the running shell
 * over D-Bus how that extension stands. gnomeExtensionForm picks the set of files that suits a
 * shell version, and installGnomeExtension writes them, returning an empty string on success and
 * the reason otherwise. ShellExtensions works asynchronously: status chains two calls, the shell's
 * version and then the extension's details, and hands one combined result to its callback. Its
 * changed signal tells listeners that an earlier result may no longer hold.
 */
#include "platform/wayland/GnomeExtension.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kestrove::platform {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
// The limit is for each call. status makes two in turn, so its callback may come only after about
// 10 seconds.
constexpr int kTimeoutMs = 5000;
constexpr QFile::Permissions kFileMode =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther; // 0644

QString systemError(const QString& path)
{
    // Call this straight after the system call that failed, before another one overwrites errno.
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// What stands at `path`, not following a link: the reason it can't be written through, or
// empty. `exists` says whether anything is there.
QString checkPath(const QString& path, bool wantFolder, bool& exists)
{
    struct stat st {};
    exists = false;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        // Nothing at the path is a good outcome, since the caller can create it; other failures,
        // such as a denied parent folder, are reported.
        if (errno == ENOENT) return {};
        return systemError(path);
    }
    exists = true;
    if (S_ISLNK(st.st_mode))
        return path + QStringLiteral(" is a symbolic link; the extension is not written through it");
    if (wantFolder && !S_ISDIR(st.st_mode)) return path + QStringLiteral(" is not a folder");
    if (!wantFolder && !S_ISREG(st.st_mode)) return path + QStringLiteral(" is not a plain file");
    return {};
}

// Puts `content` at `path` (in a folder already checked) unless it is there already.
QString writeFile(const QString& path, const QByteArray& content)
{
    bool exists = false;
    if (QString why = checkPath(path, false, exists); !why.isEmpty()) return why;
    if (exists) {
        QFile current(path);
        // Equal content only has its mode set again, and the file isn't replaced. A file that
        // can't be read, or whose mode can't be set, falls through to the rewrite.
        if (current.open(QIODevice::ReadOnly) && current.readAll() == content && QFile::setPermissions(path, kFileMode))
            return {};
    }
    // Written beside it and renamed over it: the shell never reads half a file.
    QSaveFile file(path);
    // Unless commit succeeds, the old file stays as it was and the temporary one is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return path + QStringLiteral(" could not be written: ") + file.errorString();
    // Set explicitly, so the final mode doesn't depend on the process's umask or on the mode of
    // the file replaced.
    if (!QFile::setPermissions(path, kFileMode)) return path + QStringLiteral(" could not be made readable");
    return {};
}

// The number comes in as a double, so 1.0 is cut to 1 and means enabled. A missing or non-numeric
// state has become 0 by then and ends up as other.
GnomeExtensionStatus::State stateOf(double state)
{
    // The shell's ExtensionState numbers.
    switch (int(state)) {
    case 1: return GnomeExtensionStatus::State::enabled;
    case 2: return GnomeExtensionStatus::State::disabled;
    case 3: return GnomeExtensionStatus::State::error;
    case 4: return GnomeExtensionStatus::State::outOfDate;
    case 6: return GnomeExtensionStatus::State::disabled; // loaded, never enabled
    default: return GnomeExtensionStatus::State::other;
    }
}

class ShellExtensions final : public GnomeShellExtensions {
    Q_OBJECT
public:
    explicit ShellExtensions(const QDBusConnection& bus)
        : bus_(bus), watcher_(shellService, bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        // A shell that restarts has loaded its extensions anew.
        connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &GnomeShellExtensions::changed);
        // Qt checks this slot by its signature at run time, so the types in SLOT, in stateChanged
        // and in the shell's signal must agree. A mismatch isn't caught by the compiler and would
        // leave state changes unheard.
        bus_.connect(shellService, shellPath, extensionsInterface, QStringLiteral("ExtensionStateChanged"), this,
                     SLOT(stateChanged(QString, QVariantMap)));
    }

    void status(std::function<void(const GnomeExtensionStatus&)> done) override
    {
        QDBusMessage version = QDBusMessage::createMethodCall(
            shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        version.setArguments({extensionsInterface, QStringLiteral("ShellVersion")});
        call(version, [this, done = std::move(done)](const QDBusMessage& versionReply) {
            GnomeExtensionStatus status;
            // A failed version query doesn't end the chain: shellVersion stays empty and the
            // extension is still asked about.
            if (versionReply.type() == QDBusMessage::ReplyMessage && !versionReply.arguments().isEmpty())
                status.shellVersion = versionReply.arguments().constFirst().value<QDBusVariant>().variant().toString();
            QDBusMessage info = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                               QStringLiteral("GetExtensionInfo"));
            info.setArguments({QString::fromLatin1(kGnomeExtensionUuid)});
            // The local status is gone by the time this reply arrives, so the lambda carries its
            // own copy, and it is mutable in order to fill that copy in.
            call(info, [status, done](const QDBusMessage& reply) mutable {
                // Here only the error is filled in and the state keeps its default, so an
                // unanswered call isn't reported as a missing extension.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    status.error = QStringLiteral("GNOME Shell did not answer: ") + reply.errorMessage();
                    return done(status);
                }
                const QVariantMap map = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
                // An empty map is taken to mean that the shell doesn't know the extension.
                if (map.isEmpty()) {
                    status.state = GnomeExtensionStatus::State::missing;
                    return done(status);
                }
                status.state = stateOf(map.value(QStringLiteral("state")).toDouble());
                status.version = map.value(QStringLiteral("version")).toInt();
                status.error = map.value(QStringLiteral("error")).toString();
                done(status);
            });
        });
    }

private Q_SLOTS:
    void stateChanged(const QString& uuid, const QVariantMap&)
    {
        // The shell sends this signal for whichever extension changed, so the others are filtered
        // out.
        if (uuid == QLatin1String(kGnomeExtensionUuid)) Q_EMIT changed();
    }

private:
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then)
    {
        // The watcher is a child of this object. Destroying the object while a call is pending
        // destroys the watcher too, so the callback never runs and can't touch a dead this.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                [then = std::move(then)](QDBusPendingCallWatcher* w) {
                    // Deletion waits for the event loop, so w is still valid for the reply read on
                    // the next line.
                    w->deleteLater();
                    then(w->reply());
                });
    }

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
};

} // namespace

GnomeExtensionForm gnomeExtensionForm(const QString& shellVersion)
{
    bool ok = false;
    // Only the part before the first dot counts: "44.2" gives 44 and the imports form, "45.1" the
    // modules form. "42.9", "3.38" and an empty or unreadable version give none.
    const int major = shellVersion.section(u'.', 0, 0).toInt(&ok);
    if (!ok || major < 43) return GnomeExtensionForm::none;
    return major < 45 ? GnomeExtensionForm::imports43 : GnomeExtensionForm::modules45;
}

QString installGnomeExtension(const QString& extensionsFolder, GnomeExtensionForm form)
{
    if (form == GnomeExtensionForm::none) return QStringLiteral("no form of the extension is made for this shell");
    const QString resources = form == GnomeExtensionForm::imports43 ? QStringLiteral(":/gnome-shell/43/")
                                                                    : QStringLiteral(":/gnome-shell/45/");
    if (!QDir().mkpath(extensionsFolder)) return extensionsFolder + QStringLiteral(" could not be made");
    const QString folder = QDir(extensionsFolder).filePath(QString::fromLatin1(kGnomeExtensionUuid));
    bool exists = false;
    // Only the extension's own folder is checked for links here; extensionsFolder above it may be
    // reached through one.
    if (QString why = checkPath(folder, true, exists); !why.isEmpty()) return why;
    // If something has appeared at the path since the check, mkdir fails and the reason is
    // returned, so nothing is written into it.
    if (!exists && ::mkdir(QFile::encodeName(folder).constData(), 0755) != 0) return systemError(folder);
    // The code before the metadata that names its version.
    for (const char* name : {"extension.js", "metadata.json"}) {
        QFile resource(resources + QLatin1String(name));
        if (!resource.open(QIODevice::ReadOnly)) return resource.fileName() + QStringLiteral(" is not in the app");
        // The first failure stops the loop. If the code was written but the metadata wasn't, the
        // old metadata still stands, and a later call skips the finished file and writes the rest.
        if (QString why = writeFile(QDir(folder).filePath(QLatin1String(name)), resource.readAll()); !why.isEmpty())
            return why;
    }
    return {};
}

QString gnomeExtensionsFolder()
{
    // Usually ~/.local/share/gnome-shell/extensions, where the shell looks for the user's own
    // extensions; XDG_DATA_HOME moves it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/gnome-shell/extensions");
}

std::unique_ptr<GnomeShellExtensions> gnomeShellExtensions(const QDBusConnection& bus)
{
    return std::make_unique<ShellExtensions>(bus);
}

std::unique_ptr<GnomeShellExtensions> gnomeShellExtensions()
{
    return gnomeShellExtensions(QDBusConnection::sessionBus());
}

} // namespace kestrove::platform

#include "GnomeExtension.moc"
