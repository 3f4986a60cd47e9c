#pragma once

// A tiny file system of its own (a size-limited tmpfs) for the cases a full disk shows: mounted
// at a temporary folder for the life of the object, unmounted after. Mounting needs the right
// to mount, which CI has; a test asks REQUIRE_RUNNING(disk), failed under CI and skipped with
// the reason elsewhere.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace kestrove::test {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray where = QFile::encodeName(folder_.path());
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0) {
            mounted_ = true;
        } else {
            reason_ = QStringLiteral("a small file system can't be mounted here: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why the disk couldn't be mounted; empty once it is.
    QString unavailable() const { return reason_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    QString reason_;
};

} // namespace kestrove::test
