/*
 * Answers three questions about programs: whether an executable runs, whether a Flatpak app runs,
 * and whether a package owns a file. The first two scan /proc and the user's runtime folder and
 * stop at the first match; the third asks dpkg-query through runProcess. A question that can't be
 * answered gives false.
 */
#include "platform/system/Processes.h"

#include "platform/system/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

bool isExecutableRunning(const QString& executable)
{
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    // Unresolvable exe links also come back empty and would match an empty path.
    if (wanted.isEmpty()) return false;
    const uid_t own = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        // Only the numeric entries of /proc are processes.
        entry.toInt(&number);
        if (!number) continue;
        const QByteArray proc = QFile::encodeName(QStringLiteral("/proc/") + entry);
        struct stat st {};
        // A process may end between the listing and this call; it is then skipped.
        if (::stat(proc.constData(), &st) != 0 || st.st_uid != own) continue;
        // readlink of another process's exe is allowed for our own processes only, which is all we ask.
        const QString running =
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).canonicalFilePath();
        if (running == wanted) return true;
    }
    return false;
}

bool isFlatpakAppRunning(const QString& id)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || id.isEmpty()) return false;
    const QDir instances(runtime + QStringLiteral("/.flatpak"));
    for (const QString& instance : instances.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile info(instances.filePath(instance + QStringLiteral("/info")));
        if (!info.open(QIODevice::ReadOnly)) continue;
        // A name= line counts only inside the [Application] section, so the same key under another
        // heading is ignored.
        bool inApplication = false;
        while (!info.atEnd()) {
            const QString line = QString::fromUtf8(info.readLine()).trimmed();
            if (line.startsWith(u'['))
                inApplication = line == QStringLiteral("[Application]");
            else if (inApplication && line == QStringLiteral("name=") + id)
                return true;
        }
    }
    return false;
}

bool ownedByPackage(const QString& path)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    // Without dpkg-query, every file counts as not owned by a package.
    if (query.isEmpty()) return false;
    // The -- keeps a path that begins with a dash from being read as an option.
    const ProcessOutcome ran = runProcess(query, {QStringLiteral("-S"), QStringLiteral("--"), path}, 10000);
    return ran.started && !ran.timedOut && ran.exitStatus == 0;
}

} // namespace kestrove::platform
