/*
 * Sends SIGTERM to a process only after /proc confirms its user and executable.
 */
#include "platform/system/OtherRuns.h"

#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrove::platform {

bool askOtherRunToQuit(uint pid, const QString& ownExecutable)
{
    // For kill, pid 0 means the caller's whole process group.
    if (pid == 0 || pid == uint(::getpid())) return false;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat info {};
    if (::stat(proc.toLocal8Bit().constData(), &info) != 0 || info.st_uid != ::getuid()) return false;
    const QString running = QFileInfo(proc + QStringLiteral("/exe")).canonicalFilePath();
    const QString own = QFileInfo(ownExecutable).canonicalFilePath();
    // An unresolved link gives an empty path, and two empty paths would compare equal.
    if (running.isEmpty() || running != own) return false;
    return ::kill(pid_t(pid), SIGTERM) == 0;
}

} // namespace kestrove::platform
