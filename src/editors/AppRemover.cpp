#include "editors/AppRemover.h"

#include "core/FolderSize.h"
#include "core/Format.h"
#include "core/Texts.h"
#include "platform/files/AppImage.h"
#include "platform/files/FileSystem.h"
#include "platform/files/Trash.h"
#include "platform/system/Processes.h"
#include "tools/ToolError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace kestrove {

namespace {

QString unquoted(const QString& exec)
{
    const QString text = exec.trimmed();
    if (text.startsWith(u'"')) {
        const qsizetype end = text.indexOf(u'"', 1);
        return end > 0 ? text.mid(1, end - 1) : text.mid(1);
    }
    return text.section(u' ', 0, 0);
}

bool inside(const QString& path, const QString& folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !path.isEmpty() && !base.isEmpty() && path.startsWith(base + u'/');
}

bool isSystemPlace(const QString& canonical, const LeftoverPlaces& places)
{
    static const QStringList system{QStringLiteral("/usr/"),  QStringLiteral("/opt/"), QStringLiteral("/snap/"),
                                    QStringLiteral("/var/"),  QStringLiteral("/etc/"), QStringLiteral("/bin/"),
                                    QStringLiteral("/sbin/"), QStringLiteral("/lib"),  QStringLiteral("/nix/")};
    for (const QString& prefix : system)
        if (canonical.startsWith(prefix)) return true;
    // Only what lies in the user's own home was installed by the user.
    if (!inside(canonical, places.home)) return true;
    return platform::ownedByPackage(canonical);
}

[[noreturn]] void unidentified() { throw ToolError(localize("This app can't be identified")); }

// Names no app owns: the desktop's own folders in the places leftovers are looked for in.
bool isSharedName(const QString& name)
{
    static const QStringList shared{
        QStringLiteral("applications"), QStringLiteral("autostart"), QStringLiteral("icons"),
        QStringLiteral("fonts"),        QStringLiteral("mime"),      QStringLiteral("Trash"),
        QStringLiteral("flatpak"),      QStringLiteral("keyrings"),  QStringLiteral("systemd"),
        QStringLiteral("dbus-1"),       QStringLiteral("themes"),    QStringLiteral("sounds"),
        QStringLiteral("desktop-directories"), QStringLiteral("gtk-3.0"), QStringLiteral("gtk-4.0"),
        QStringLiteral("kestrove"),     QStringLiteral("Kestrove"),  QStringLiteral("recently-used.xbel"),
        QStringLiteral("user-dirs.dirs"), QStringLiteral("mimeapps.list"), QStringLiteral("thumbnails"),
        QStringLiteral("pulse"),        QStringLiteral("gnupg"),     QStringLiteral("fontconfig"),
    };
    return shared.contains(name);
}

bool nameRowsAllowed(const QString& name)
{
    static const QStringList common{QStringLiteral("Data"),   QStringLiteral("Cache"),  QStringLiteral("Notes"),
                                    QStringLiteral("Music"),  QStringLiteral("Photos"), QStringLiteral("Google"),
                                    QStringLiteral("Adobe"),  QStringLiteral("Microsoft"), QStringLiteral("Apple")};
    return name.size() > 3 && !common.contains(name) && !name.contains(u'/') && !name.startsWith(u'.') &&
           !isSharedName(name);
}

std::optional<Leftover> makeLeftover(const QString& place, const QString& relative, const QString& label)
{
    const QString path = place + u'/' + relative;
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    // A link may point anywhere: only what resolves inside the place is the app's.
    if (!inside(info.canonicalFilePath(), place)) return std::nullopt;
    return Leftover{path, localize(label), folderSize(path)};
}

} // namespace

DesktopEntry parseDesktopEntry(const QByteArray& text, bool turkish)
{
    DesktopEntry entry;
    QString localizedName;
    bool inMain = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMain) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Name")) entry.name = value;
        else if (turkish && (key == QStringLiteral("Name[tr_TR]") || (key == QStringLiteral("Name[tr]") && localizedName.isEmpty())))
            localizedName = value;
        else if (key == QStringLiteral("Exec")) entry.program = unquoted(value);
        else if (key == QStringLiteral("X-Flatpak")) entry.flatpakId = value;
    }
    if (!localizedName.isEmpty()) entry.name = localizedName;
    return entry;
}

LeftoverPlaces LeftoverPlaces::inside(const QString& home)
{
    return {home, home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share"),
            home + QStringLiteral("/.cache"), home + QStringLiteral("/.local/state")};
}

LeftoverPlaces LeftoverPlaces::current()
{
    LeftoverPlaces places = inside(QDir::homePath());
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only absolute values count, as the base directory rules say.
    const auto take = [&env](const char* name, QString& into) {
        const QString value = env.value(QString::fromLatin1(name));
        if (value.startsWith(u'/')) into = value;
    };
    take("XDG_CONFIG_HOME", places.config);
    take("XDG_DATA_HOME", places.data);
    take("XDG_CACHE_HOME", places.cache);
    take("XDG_STATE_HOME", places.state);
    return places;
}

bool isValidAppId(const QString& id)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
    return allowed.match(id).hasMatch();
}

RemovableApp checkRemovableApp(const QString& path, const LeftoverPlaces& places, const QStringList& ownProgram)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) unidentified();

    RemovableApp app;
    const QString flatpakApps = places.data + QStringLiteral("/flatpak/app");
    const auto flatpak = [&](const QString& id) {
        app.kind = RemovableApp::Kind::flatpak;
        app.id = id;
        app.items = {flatpakApps + u'/' + id};
        QFile exported(places.data + QStringLiteral("/flatpak/exports/share/applications/") + id +
                       QStringLiteral(".desktop"));
        if (exported.open(QIODevice::ReadOnly)) app.name = parseDesktopEntry(exported.readAll(), turkishUI()).name;
        if (app.name.isEmpty()) app.name = id;
    };

    if (inside(canonical, flatpakApps)) {
        flatpak(canonical.mid(QFileInfo(flatpakApps).canonicalFilePath().size() + 1).section(u'/', 0, 0));
    } else if (info.fileName().endsWith(QStringLiteral(".desktop"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) unidentified();
        const DesktopEntry entry = parseDesktopEntry(file.read(1 << 20), turkishUI());
        if (!entry.flatpakId.isEmpty() && isValidAppId(entry.flatpakId) &&
            QFileInfo(flatpakApps + u'/' + entry.flatpakId).isDir()) {
            flatpak(entry.flatpakId);
        } else {
            app.kind = RemovableApp::Kind::desktopEntry;
            app.id = info.fileName().chopped(int(QStringLiteral(".desktop").size()));
            app.name = entry.name.isEmpty() ? app.id : entry.name;
            app.items = {QFileInfo(path).absoluteFilePath()};
            QString program = entry.program;
            if (!program.isEmpty() && !program.startsWith(u'/')) program = QStandardPaths::findExecutable(program);
            const QString resolved = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
            app.executable = resolved;
            // The program goes too when the user installed it in their home.
            if (!resolved.isEmpty() && !isSystemPlace(resolved, places)) app.items << program;
        }
    } else if (info.isFile() && info.isExecutable()) {
        const std::optional<platform::EmbeddedEntry> entry = platform::appImageDesktopEntry(path);
        if (!entry || !entry->fileName.endsWith(QStringLiteral(".desktop"))) unidentified();
        app.kind = RemovableApp::Kind::appImage;
        app.id = entry->fileName.chopped(int(QStringLiteral(".desktop").size()));
        app.name = parseDesktopEntry(entry->text, turkishUI()).name;
        if (app.name.isEmpty()) app.name = info.completeBaseName();
        app.items = {info.absoluteFilePath()};
        app.executable = canonical;
    } else {
        unidentified();
    }
    if (!isValidAppId(app.id)) unidentified();

    const QString main = QFileInfo(app.items.first()).canonicalFilePath();
    if (main.isEmpty() || isSystemPlace(main, places))
        throw ToolError(localize("Apps that come with the system stay"));

    for (const QString& own : ownProgram) {
        const QString mine = QFileInfo(own).canonicalFilePath();
        if (mine.isEmpty()) continue;
        if (mine == app.executable || mine == main) throw ToolError(localize("Kestrove can't remove itself"));
    }
    if (app.id.compare(QStringLiteral("kestrove"), Qt::CaseInsensitive) == 0)
        throw ToolError(localize("Kestrove can't remove itself"));
    return app;
}

bool isAppRunning(const RemovableApp& app)
{
    if (app.kind == RemovableApp::Kind::flatpak) return platform::isFlatpakAppRunning(app.id);
    return !app.executable.isEmpty() && platform::isExecutableRunning(app.executable);
}

QList<Leftover> leftoverCandidates(const QString& id, const QString& name, const LeftoverPlaces& places)
{
    QList<Leftover> found;
    const auto add = [&](const QString& place, const QString& relative, const char* label) {
        if (std::optional<Leftover> item = makeLeftover(place, relative, QString::fromUtf8(label))) {
            const bool seen = std::any_of(found.cbegin(), found.cend(),
                                          [&](const Leftover& other) { return other.url == item->url; });
            if (!seen) found << *item;
        }
    };
    if (isValidAppId(id) && !isSharedName(id)) {
        add(places.data, id, "App data");
        add(places.home + QStringLiteral("/.var/app"), id, "App data");
        add(places.cache, id, "Caches");
        add(places.config, id, "Settings");
        add(places.state, id, "Logs");
        add(places.config + QStringLiteral("/autostart"), id + QStringLiteral(".desktop"), "Login item");
    }
    if (nameRowsAllowed(name)) {
        add(places.data, name, "App data");
        add(places.cache, name, "Caches");
        add(places.config, name, "Settings");
        add(places.state, name, "Logs");
    }
    return found;
}

QList<Leftover> findLeftovers(const RemovableApp& app, const LeftoverPlaces& places)
{
    QList<Leftover> all;
    for (const QString& item : app.items) all << Leftover{item, localize("The app"), folderSize(item)};
    for (const Leftover& found : leftoverCandidates(app.id, app.name, places)) {
        const bool own = std::any_of(all.cbegin(), all.cend(), [&](const Leftover& item) { return item.url == found.url; });
        if (!own) all << found;
    }
    return all;
}

JobResult trashAll(const QStringList& items)
{
    JobResult result;
    for (const QString& item : items) {
        const qint64 size = folderSize(item);
        QString error;
        if (const std::optional<platform::TrashedItem> trashed = platform::moveToTrash(item, &error)) {
            result.moves << Move{item, trashed->inTrash};
            result.before += size;
        } else {
            if (error.isEmpty()) error = localize("This file can't be read");
            result.failures << format(localize("%@ couldn't be moved: %@"), QFileInfo(item).fileName(), error);
        }
    }
    return result;
}

} // namespace kestrove
