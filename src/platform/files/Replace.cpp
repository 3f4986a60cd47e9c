/*
 * Changes what a path names in one rename call, by swapping two items or by replacing one.
 */
#include "platform/files/Replace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrove::platform {

namespace {

bool failed(QString* error)
{
    // Reads errno, so it must run straight after the failed system call, before another call can
    // change it.
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool exchangePaths(const QString& a, const QString& b, QString* error)
{
    const QByteArray from = QFile::encodeName(a), to = QFile::encodeName(b);
    // Both paths must exist, on the same file system.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) return true;
    return failed(error);
}

bool replaceWith(const QString& staged, const QString& target, QString* error)
{
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0) return true;
    return failed(error);
}

} // namespace kestrove::platform
