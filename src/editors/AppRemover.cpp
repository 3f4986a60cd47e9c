/*
 * Works out which app a path stands for, finds the files that belong to it and moves chosen paths
 * to the trash. checkRemovableApp recognises a Flatpak app, a desktop entry or an app image and
 * throws ToolError for what it can't identify, for system apps and for this program itself. Its
 * RemovableApp then feeds isAppRunning and findLeftovers, which don't repeat those checks, and
 * trashAll takes plain paths. Places are compared by canonical path, so links can't hide where a
 * file lies, while most listed paths keep the form they were found in.
 */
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
#include <QDirIterator>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace kestrove {

namespace {

// The words of an Exec value: the desktop entry's own escapes (\s, \n, \t, \r, \\) first, then
// the command line's quoting, where a double-quoted word may hold blanks and \" \` \$ \\.
QStringList execWords(const QString& value)
{
    // The two passes can't be merged: inside quotes, \\$ in the file becomes \$ here and $ in the
    // second pass.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A null character stands in at the end of the value; it matches no escape, so a trailing
        // backslash is kept, as is the backslash of an unknown pair such as \q.
        const QChar next = i + 1 < value.size() ? value[i + 1] : QChar();
        if (value[i] == u'\\' && QStringLiteral("sntr\\").contains(next)) {
            text += next == u's' ? u' ' : next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : u'\\';
            ++i;
        } else {
            text += value[i];
        }
    }
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text[i + 1]))
                word += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // A quote may open in the middle of a word, so a"b c"d is the single word ab cd.
            // Setting inWord here makes "" count as an empty word.
            quoted = inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // Adds the last word, also when its closing quote is missing.
    if (inWord) words << word;
    return words;
}

// An absolute path or an empty value comes back unchanged. Other names are looked up in the PATH,
// and the result is empty if nothing is found.
QString programPath(const QString& program)
{
    if (program.isEmpty() || program.startsWith(u'/')) return program;
    return QStandardPaths::findExecutable(program);
}

// Resolves the folder but not the path, so the path has to be canonical already. The added slash
// keeps /home/ab from counting as inside /home/a, and the folder isn't inside itself. A folder
// that doesn't exist holds nothing.
bool inside(const QString& path, const QString& folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    return !path.isEmpty() && !base.isEmpty() && path.startsWith(base + u'/');
}

// Tests a canonical path in three steps: known system folders, anything outside the home, then
// files in the home that a package owns. If the home can't be resolved, everything counts as
// system and stays. The entry /lib has no closing slash, so it covers /lib64 too.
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

[[noreturn]] void unidentified()
{
    throw ToolError(localize("This app can't be identified"));
}

// Names no app owns: the desktop's own folders in the places leftovers are looked for in.
bool isSharedName(const QString& name)
{
    static const QStringList shared{
        QStringLiteral("applications"),
        QStringLiteral("autostart"),
        QStringLiteral("icons"),
        QStringLiteral("fonts"),
        QStringLiteral("mime"),
        QStringLiteral("Trash"),
        QStringLiteral("flatpak"),
        QStringLiteral("keyrings"),
        QStringLiteral("systemd"),
        QStringLiteral("dbus-1"),
        QStringLiteral("themes"),
        QStringLiteral("sounds"),
        QStringLiteral("desktop-directories"),
        QStringLiteral("gtk-3.0"),
        QStringLiteral("gtk-4.0"),
        QStringLiteral("kestrove"),
        QStringLiteral("Kestrove"),
        QStringLiteral("recently-used.xbel"),
        QStringLiteral("user-dirs.dirs"),
        QStringLiteral("mimeapps.list"),
        QStringLiteral("thumbnails"),
        QStringLiteral("pulse"),
        QStringLiteral("gnupg"),
        QStringLiteral("fontconfig"),
    };
    // The comparison is case-sensitive, which is why this program's own name is listed in two
    // spellings.
    return shared.contains(name);
}

// A display name is weaker evidence than an id, so it has to pass more tests before folders of
// that name are offered. Names of up to three characters are refused: Abc fails, Abcd passes. A
// slash would lead into another folder, and the test for a leading dot also stops "..".
bool nameRowsAllowed(const QString& name)
{
    static const QStringList common{QStringLiteral("Data"),  QStringLiteral("Cache"),     QStringLiteral("Notes"),
                                    QStringLiteral("Music"), QStringLiteral("Photos"),    QStringLiteral("Google"),
                                    QStringLiteral("Adobe"), QStringLiteral("Microsoft"), QStringLiteral("Apple")};
    return name.size() > 3 && !common.contains(name) && !name.contains(u'/') && !name.startsWith(u'.') &&
           !isSharedName(name);
}

// The folders every app shares. A leftover is never one of them and never holds one, also when
// the XDG variables nest one place inside another.
bool holdsSharedFolder(const QString& canonical, const LeftoverPlaces& places)
{
    // These are resolved before comparing, as the places may be links. If XDG_DATA_HOME is
    // ~/.config/tool, for example, the settings folder of an app called tool is the data folder of
    // all apps and must not be offered.
    QStringList shared{places.home,
                       places.config,
                       places.data,
                       places.cache,
                       places.state,
                       places.home + QStringLiteral("/.local"),
                       places.home + QStringLiteral("/.local/bin"),
                       places.home + QStringLiteral("/.var/app"),
                       places.config + QStringLiteral("/autostart"),
                       places.data + QStringLiteral("/applications")};
    // The user's own document folders can be set to lie anywhere, even inside an app's folder, so
    // they are asked for rather than assumed.
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation})
        shared << QStandardPaths::writableLocation(location);
    for (const QString& folder : std::as_const(shared)) {
        const QString base = QFileInfo(folder).canonicalFilePath();
        // True for the shared folder itself and for any folder above it, since trashing a parent
        // takes the child along. Shared folders that don't exist are skipped.
        if (!base.isEmpty() && (base == canonical || base.startsWith(canonical + u'/'))) return true;
    }
    return false;
}

std::optional<Leftover> makeLeftover(const QString& place, const QString& relative, const QString& label,
                                     const LeftoverPlaces& places)
{
    const QString path = place + u'/' + relative;
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone yields nothing.
    if (!info.exists()) return std::nullopt;
    // A link may point anywhere: only what resolves inside the place is the app's.
    const QString canonical = info.canonicalFilePath();
    if (!inside(canonical, place) || holdsSharedFolder(canonical, places)) return std::nullopt;
    // Keeps the path as it was built, not the resolved one; the label arrives as the untranslated
    // text.
    return Leftover{path, localize(label), folderSize(path)};
}

// Names of the programs that run other programs: an interpreter or launcher serves every
// script it is handed, never one app alone.
bool isInterpreterName(const QString& name)
{
    // Digits and dots may follow the name, so python3.12 and lua5.4 match, but python-config
    // doesn't. Case counts.
    static const QRegularExpression names(QStringLiteral(
        "^(python|pypy|perl|ruby|node|nodejs|deno|bun|bash|sh|dash|zsh|fish|ksh|csh|tcsh|env|java|javaw|mono|"
        "dotnet|wine|wine64|lua|luajit|php|Rscript|R|julia|tclsh|wish|gjs|electron|conda|uv|pipx|npx)[0-9.]*$"));
    return names.match(name).hasMatch();
}

// Whether scripts beside the program or in the user's own program folders name it on their
// first line ("#!/home/…/python3"), so that it serves more than this app.
bool runsOtherScripts(const QString& canonical, const QString& home)
{
    // The folder beside the program may be one of the other two, hence the removal of duplicates.
    QStringList folders{QFileInfo(canonical).absolutePath(), home + QStringLiteral("/.local/bin"),
                        home + QStringLiteral("/bin")};
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        // Files only: a pipe or a device among them would block the read.
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Executable);
        // Looks at no more than 2000 files per folder, to bound the time spent on large ones.
        for (qsizetype i = 0; i < files.size() && i < 2000; ++i) {
            // Skips the program itself and links to it.
            if (files[i].canonicalFilePath() == canonical) continue;
            QFile file(files[i].filePath());
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray head = file.read(512);
            if (!head.startsWith("#!")) continue;
            // Cuts the first line without its "#!"; a length of -1 takes all that was read when
            // there is no line end. From "#!/home/a/py -u" this leaves "/home/a/py -u".
            const QByteArray line = head.mid(2, head.indexOf('\n') < 0 ? -1 : head.indexOf('\n') - 2).trimmed();
            // Keeps the part before the first blank. For "#!/usr/bin/env python3" that is env, so
            // such a line doesn't count as naming python3.
            const QByteArray interpreter = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' '));
            if (!interpreter.isEmpty() && QFileInfo(QFile::decodeName(interpreter)).canonicalFilePath() == canonical)
                return true;
        }
    }
    return false;
}

// Whether a desktop entry other than the dropped one and its own login item starts this file
// or hands it to the program it starts.
bool namedByOtherEntries(const QString& canonical, const QString& entryPath, const QString& id,
                         const LeftoverPlaces& places)
{
    // Both are resolved so that the dropped entry is recognised under another path too. The login
    // path is empty when there is no such file, hence the extra test in the loop.
    const QString self = QFileInfo(entryPath).canonicalFilePath();
    const QString login =
        QFileInfo(places.config + QStringLiteral("/autostart/") + id + QStringLiteral(".desktop")).canonicalFilePath();
    const QStringList folders{places.data + QStringLiteral("/applications"),
                              places.data + QStringLiteral("/flatpak/exports/share/applications"),
                              places.config + QStringLiteral("/autostart")};
    for (const QString& folder : folders) {
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        // Searches subfolders as well, up to 5000 entries per folder.
        for (int looked = 0; entries.hasNext() && looked < 5000; ++looked) {
            const QString path = entries.next();
            const QString other = QFileInfo(path).canonicalFilePath();
            if (other == self || (!login.isEmpty() && other == login)) continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            // Reads at most 1 MiB, so an oversized file can't fill the memory. The language
            // doesn't matter here, as the name isn't used.
            const DesktopEntry entry = parseDesktopEntry(file.read(1 << 20), false);
            QStringList words = entry.arguments;
            // The program is looked up as a launch would do it, then checked along with the
            // arguments. Words that aren't absolute paths are passed over, which includes a path
            // inside an option such as --file=/x.
            words.prepend(programPath(entry.program));
            for (const QString& word : std::as_const(words))
                if (word.startsWith(u'/') && QFileInfo(word).canonicalFilePath() == canonical) return true;
        }
    }
    return false;
}

// Whether an app image's own entry names the app that the dropped entry is for: the same id,
// or the id with the prefix the desktop's app image integrations give the entries they make
// ("appimagekit_<hash>-org.example.Tool").
bool sameAppImageId(const QString& entryId, const QString& imageId)
{
    // With the image id org.example.Tool, an entry called appimagekit_1a2b-org.example.Tool
    // matches and org.example.Tool2 doesn't. An empty image id is refused first, since any entry
    // id ending in a dash or underscore would match it.
    return !imageId.isEmpty() &&
           (entryId == imageId || entryId.endsWith(u'-' + imageId) || entryId.endsWith(u'_' + imageId));
}

// Sorts out what a desktop entry starts. Its program goes with it only when it is a regular
// executable file in the user's home that serves this app alone: no folder, no system program,
// no interpreter, nothing another entry starts, no app image of another app. A script that an
// interpreter runs may be the app's or shared, so it is only offered.
void takeEntryProgram(RemovableApp& app, const DesktopEntry& entry, const QString& entryPath,
                      const LeftoverPlaces& places)
{
    // Two forms are kept: the path as found, which is what gets listed, and the resolved file, on
    // which the decisions rest.
    const QString program = programPath(entry.program);
    const QString resolved = program.isEmpty() ? QString() : QFileInfo(program).canonicalFilePath();
    const QFileInfo target(resolved);
    if (resolved.isEmpty() || !target.isFile() || !target.isExecutable()) return;
    const bool system = isSystemPlace(resolved, places);
    // Both names are tested because a link can hide either: python3 may resolve to python3.12, and
    // a link with an app's name may lead to an interpreter.
    if (isInterpreterName(QFileInfo(program).fileName()) || isInterpreterName(target.fileName()) ||
        (!system && runsOtherScripts(resolved, places.home))) {
        // Judges the first argument that is an absolute path to an existing file and then stops,
        // as later ones are more likely documents than the script. A script of the system or of
        // another entry isn't offered.
        for (const QString& word : entry.arguments) {
            const QString script = word.startsWith(u'/') ? QFileInfo(word).canonicalFilePath() : QString();
            if (script.isEmpty() || !QFileInfo(script).isFile()) continue;
            if (!isSystemPlace(script, places) && !namedByOtherEntries(script, entryPath, app.id, places))
                app.programs << QFileInfo(word).absoluteFilePath();
            break;
        }
        // Leaves app.executable empty, so isAppRunning answers false for such an app: the running
        // file would be the interpreter, which other programs share.
        return;
    }
    // Set before the next test, so a running app is noticed even when its program stays in place.
    app.executable = resolved;
    if (system || namedByOtherEntries(resolved, entryPath, app.id, places)) return;
    // An app image that names another app stays. A program that holds no embedded entry passes on
    // to the items.
    if (const std::optional<platform::EmbeddedEntry> image = platform::appImageDesktopEntry(resolved)) {
        QString imageId = image->fileName;
        if (imageId.endsWith(QStringLiteral(".desktop"))) imageId.chop(int(QStringLiteral(".desktop").size()));
        if (!sameAppImageId(app.id, imageId)) return;
    }
    app.items << QFileInfo(program).absoluteFilePath();
}

} // namespace

// Reads the main group line by line. A repeated key replaces the earlier value, and keys not
// handled here are passed over.
DesktopEntry parseDesktopEntry(const QByteArray& text, bool turkish)
{
    DesktopEntry entry;
    QString localizedName;
    bool inMain = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as those for desktop actions, have a Name and Exec of their own
            // that must not replace the app's.
            inMain = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMain) continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without an equals sign and lines with nothing before it.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Name"))
            entry.name = value;
        else if (turkish && (key == QStringLiteral("Name[tr_TR]") ||
                             (key == QStringLiteral("Name[tr]") && localizedName.isEmpty())))
            localizedName = value;
        else if (key == QStringLiteral("Exec")) {
            // Field codes stand for files or details filled in at launch, so whole words like %U
            // are dropped, and %% becomes a plain percent sign. From "tool --open %U 50%%" the
            // program is tool and the arguments are --open and 50%.
            static const QRegularExpression fieldCode(QStringLiteral("^%[fFuUdDnNickvm]$"));
            QStringList words = execWords(value);
            entry.program = words.isEmpty() ? QString() : words.takeFirst();
            entry.arguments.clear();
            for (QString& word : words)
                if (!fieldCode.match(word).hasMatch())
                    entry.arguments << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
        } else if (key == QStringLiteral("X-Flatpak"))
            entry.flatpakId = value;
    }
    // Applied after the loop, so the order of the lines doesn't matter. Name[tr_TR] likewise wins
    // over Name[tr] wherever it stands.
    if (!localizedName.isEmpty()) entry.name = localizedName;
    return entry;
}

// The default places for a given home, without a look at the environment.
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
        // An unset, empty or relative value leaves the default from the home folder in place.
        const QString value = env.value(QString::fromLatin1(name));
        if (value.startsWith(u'/')) into = value;
    };
    take("XDG_CONFIG_HOME", places.config);
    take("XDG_DATA_HOME", places.data);
    take("XDG_CACHE_HOME", places.cache);
    take("XDG_STATE_HOME", places.state);
    return places;
}

// Ids become parts of paths, so this allows no slash and no empty part between dots:
// org.example.Tool passes, while "..", ".tool", "a..b" and an empty id fail.
bool isValidAppId(const QString& id)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$"));
    return allowed.match(id).hasMatch();
}

// Tries the kinds in order: a path inside the Flatpak app folder, a file ending in .desktop, then
// an executable with an embedded entry. After that, the same checks of id, place and own program
// apply to all three. The first item is the thing that was dropped, or the app's folder for
// Flatpak.
RemovableApp checkRemovableApp(const QString& path, const LeftoverPlaces& places, const QStringList& ownProgram)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) unidentified();

    RemovableApp app;
    const QString flatpakApps = places.data + QStringLiteral("/flatpak/app");
    // Shared by the two ways to reach a Flatpak app: its folder and an entry that names it. The
    // display name comes from the exported entry, or is the id when that can't be read or has no
    // name.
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
        // Any path below the app's folder will do: the part after flatpak/app/ is cut at the first
        // slash, so org.example.Tool/current/active gives org.example.Tool.
        flatpak(canonical.mid(QFileInfo(flatpakApps).canonicalFilePath().size() + 1).section(u'/', 0, 0));
    } else if (info.fileName().endsWith(QStringLiteral(".desktop"))) {
        if (!info.isFile()) unidentified();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) unidentified();
        const DesktopEntry entry = parseDesktopEntry(file.read(1 << 20), turkishUI());
        // The Flatpak id counts just when the app is installed in this user's data folder;
        // otherwise the file is handled as an ordinary entry.
        if (!entry.flatpakId.isEmpty() && isValidAppId(entry.flatpakId) &&
            QFileInfo(flatpakApps + u'/' + entry.flatpakId).isDir()) {
            flatpak(entry.flatpakId);
        } else {
            app.kind = RemovableApp::Kind::desktopEntry;
            app.id = info.fileName().chopped(int(QStringLiteral(".desktop").size()));
            app.name = entry.name.isEmpty() ? app.id : entry.name;
            app.items = {QFileInfo(path).absoluteFilePath()};
            // The id goes into the path of the login item there, so it has to be valid first. An
            // invalid one is refused further down.
            if (isValidAppId(app.id)) takeEntryProgram(app, entry, path, places);
        }
    } else if (info.isFile() && info.isExecutable()) {
        // An executable alone says nothing about which app it is, so one without an embedded
        // desktop entry is refused.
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

    // Uses the resolved path, so a link in the home that leads to a system file counts as part of
    // the system.
    const QString main = QFileInfo(app.items.first()).canonicalFilePath();
    if (main.isEmpty() || isSystemPlace(main, places)) throw ToolError(localize("Apps that come with the system stay"));

    for (const QString& own : ownProgram) {
        const QString mine = QFileInfo(own).canonicalFilePath();
        // An unresolved path is empty and would equal the empty app.executable of an app whose
        // program wasn't found.
        if (mine.isEmpty()) continue;
        if (mine == app.executable || mine == main) throw ToolError(localize("Kestrove can't remove itself"));
        // A script that is merely offered doesn't stop the removal; it just leaves the list if it
        // is this program.
        app.programs.removeIf([&](const QString& program) { return QFileInfo(program).canonicalFilePath() == mine; });
    }
    // Catches another copy of this program too, whose path wouldn't match.
    if (app.id.compare(QStringLiteral("kestrove"), Qt::CaseInsensitive) == 0)
        throw ToolError(localize("Kestrove can't remove itself"));
    return app;
}

// Flatpak apps are looked up by id, the others by their resolved executable. With no known
// executable the answer is false, which means unknown rather than stopped.
bool isAppRunning(const RemovableApp& app)
{
    if (app.kind == RemovableApp::Kind::flatpak) return platform::isFlatpakAppRunning(app.id);
    return !app.executable.isEmpty() && platform::isExecutableRunning(app.executable);
}

QList<Leftover> leftoverCandidates(const QString& id, const QString& name, const LeftoverPlaces& places)
{
    QList<Leftover> found;
    const auto add = [&](const QString& place, const QString& relative, const char* label) {
        if (std::optional<Leftover> item = makeLeftover(place, relative, QString::fromUtf8(label), places)) {
            // An app whose id and name are both Tool would give each folder twice; the first hit
            // stays.
            const bool seen = std::any_of(found.cbegin(), found.cend(),
                                          [&](const Leftover& other) { return other.url == item->url; });
            if (!seen) found << *item;
        }
    };
    // A valid id can still be the name of a shared folder, such as icons, so both tests are
    // needed.
    if (isValidAppId(id) && !isSharedName(id)) {
        add(places.data, id, "App data");
        add(places.home + QStringLiteral("/.var/app"), id, "App data");
        add(places.cache, id, "Caches");
        add(places.config, id, "Settings");
        add(places.state, id, "Logs");
        add(places.config + QStringLiteral("/autostart"), id + QStringLiteral(".desktop"), "Login item");
    }
    // The Flatpak data folder and the login item go by id, so they have no counterpart here.
    if (nameRowsAllowed(name)) {
        add(places.data, name, "App data");
        add(places.cache, name, "Caches");
        add(places.config, name, "Settings");
        add(places.state, name, "Logs");
    }
    return found;
}

// Lists the app's own items first, then offered programs, then leftovers. A path found twice keeps
// its first label: a login item that was itself dropped appears once, as the app.
QList<Leftover> findLeftovers(const RemovableApp& app, const LeftoverPlaces& places)
{
    QList<Leftover> all;
    for (const QString& item : app.items) all << Leftover{item, localize("The app"), folderSize(item)};
    for (const QString& program : app.programs)
        if (!app.items.contains(program)) all << Leftover{program, localize("Program"), folderSize(program)};
    for (const Leftover& found : leftoverCandidates(app.id, app.name, places)) {
        const bool own =
            std::any_of(all.cbegin(), all.cend(), [&](const Leftover& item) { return item.url == found.url; });
        if (!own) all << found;
    }
    return all;
}

// A failed item is reported and the rest still go, so the result can hold both moves and failures.
JobResult trashAll(const QStringList& items)
{
    JobResult result;
    for (const QString& item : items) {
        // Measured before the move, since afterwards nothing is left at this path. It counts
        // towards the total if the move succeeds.
        const qint64 size = folderSize(item);
        QString error;
        if (const std::optional<platform::TrashedItem> trashed = platform::moveToTrash(item, &error)) {
            result.moves << Move{item, trashed->inTrash};
            result.before += size;
        } else {
            // Makes sure the message gives a reason even when the platform call left none.
            if (error.isEmpty()) error = localize("This file can't be read");
            result.failures << format(localize("%@ couldn't be moved: %@"), QFileInfo(item).fileName(), error);
        }
    }
    return result;
}

} // namespace kestrove
