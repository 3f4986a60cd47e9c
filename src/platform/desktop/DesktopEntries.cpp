/*
 * Finds the display name for a process or window by matching it against the installed desktop
 * entries. desktopAppName tries the surest evidence first and falls through to weaker matches: the
 * launch variable in the process's environment, then the window class, then the running program.
 * The first step parses a single file, while the later ones search a list that allEntries keeps
 * between calls and refills in place. Parsing is the same for both, so hidden or nameless entries
 * are passed over everywhere.
 */
#include "platform/desktop/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <vector>

namespace kestrove::platform {

namespace {

struct Entry {
    QString id;      // the file name without ".desktop", lower-case
    QString wmClass; // StartupWMClass
    QString program; // the base name of Exec's first word
    QString name;
    QString turkishName;
};

// The [Desktop Entry] group of a desktop file; none for a hidden entry or one without a name.
std::optional<Entry> readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    Entry entry;
    // completeBaseName drops just the last suffix: "org.gnome.Nautilus.desktop" gives
    // "org.gnome.nautilus".
    entry.id = QFileInfo(path).completeBaseName().toLower();
    bool inGroup = false;
    QString exec;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Later groups, such as the entry's actions, have Name and Exec keys of their own that
            // would overwrite the app's.
            if (inGroup) break;
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" as well as those with nothing before it.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Name[tr] wins over Name[tr_TR] in whichever order they come: the first overwrites, the
        // second just fills a gap.
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Name[tr]") ||
                 (key == QLatin1String("Name[tr_TR]") && entry.turkishName.isEmpty()))
            entry.turkishName = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return std::nullopt;
    }
    if (entry.name.isEmpty()) return std::nullopt;
    QString first = exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (first == QLatin1String("env")) {
        // "env VAR=value program ...": the program is the first word that sets nothing.
        for (const QString& word : exec.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
            if (!word.contains(QLatin1Char('='))) {
                first = word;
                break;
            }
    }
    // `"/opt/app/run" %U` leaves "run", which can be compared with the names /proc gives.
    entry.program = QFileInfo(first.remove(QLatin1Char('"'))).fileName();
    return entry;
}

// Every entry of the applications folders, read again when the last reading is older than a
// minute, so that an app installed meanwhile is found.
const std::vector<Entry>& allEntries()
{
    // A reference handed out holds until a later call rereads the folders, so callers copy what
    // they need and don't keep it.
    static std::vector<Entry> entries;
    static QElapsedTimer age;
    // The timer is invalid until the first call starts it, which forces the first reading.
    if (age.isValid() && age.elapsed() < 60000) return entries;
    age.start();
    entries.clear();
    QStringList seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The first folder wins for a file of the same name (the user's own entries first).
            const QString id = QDir(folder).relativeFilePath(path);
            if (seen.contains(id)) continue;
            // Noted before parsing, so a user's hidden entry also masks the system's entry of the
            // same relative path instead of letting it through.
            seen << id;
            if (std::optional<Entry> entry = readEntry(path)) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

QString nameOf(const Entry& entry, bool turkish)
{
    return turkish && !entry.turkishName.isEmpty() ? entry.turkishName : entry.name;
}

QByteArray procFile(qint64 pid, const char* name)
{
    // Gives an empty array when the process is gone or its file may not be read; callers then
    // simply find no match.
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<QString> desktopAppName(qint64 pid, const QString& instance, const QString& className, bool turkish)
{
    if (pid > 0) {
        // The environ file separates its variables with NUL bytes. An entry that can't be read
        // here doesn't end the search; the window class is tried next.
        for (const QByteArray& variable : procFile(pid, "environ").split('\0')) {
            if (!variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) continue;
            const QString path = QString::fromLocal8Bit(variable.mid(int(qstrlen("GIO_LAUNCHED_DESKTOP_FILE="))));
            if (std::optional<Entry> entry = readEntry(path)) return nameOf(*entry, turkish);
        }
    }
    const std::vector<Entry>& entries = allEntries();
    // The class goes through both tests before the instance is looked at, so a file name matching
    // the class beats a StartupWMClass matching the instance.
    for (const QString& wm : {className, instance}) {
        if (wm.isEmpty()) continue;
        for (const Entry& entry : entries)
            if (!entry.wmClass.isEmpty() && entry.wmClass.compare(wm, Qt::CaseInsensitive) == 0)
                return nameOf(entry, turkish);
        // "Nautilus" fits the id "org.gnome.nautilus" by its last part. The dot is needed: without
        // it "code" would also fit "vscode".
        for (const Entry& entry : entries)
            if (entry.id == wm.toLower() || entry.id.endsWith(QLatin1Char('.') + wm.toLower()))
                return nameOf(entry, turkish);
    }
    if (pid > 0) {
        // For a script the exe link points to the interpreter, while comm holds the script's own
        // name. The kernel cuts comm to 15 characters, so a longer name is matched through exe
        // alone.
        const QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName();
        const QString command = QString::fromLocal8Bit(procFile(pid, "comm")).trimmed();
        // Entries without a program are skipped, or they would match a process whose exe link or
        // comm came back empty.
        for (const Entry& entry : entries)
            if (!entry.program.isEmpty() && (entry.program == program || entry.program == command))
                return nameOf(entry, turkish);
    }
    return std::nullopt;
}

} // namespace kestrove::platform
