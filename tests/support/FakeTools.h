#pragma once

// Stand-ins for external tools: small shell scripts under the real tool's name, found first on
// PATH while the FakeTools lives, for the cases a real tool only shows by chance (it hangs, it
// stops reading, it leaves helpers behind).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace kestrove::test {

class FakeTools {
public:
    FakeTools() : oldPath_(qgetenv("PATH"))
    {
        EXPECT_TRUE(folder_.isValid());
        qputenv("PATH", QFile::encodeName(folder_.path()) + ':' + oldPath_);
    }
    ~FakeTools() { qputenv("PATH", oldPath_); }
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    // Installs `name` as a /bin/sh script with the given body.
    void add(const QString& name, const QByteArray& body)
    {
        QFile script(folder_.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A file in the fakes' own folder, for what a script wants to tell the test.
    QString file(const QString& name) const { return folder_.filePath(name); }
    // How many lines a script wrote into `file(name)` (one per run, say).
    int lines(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

private:
    QTemporaryDir folder_;
    QByteArray oldPath_;
};

// Whether the process has ended (gone, or a zombie nobody has reaped yet), waiting up to
// `waitMs` for it: a killed process takes a moment to go.
inline bool processEnded(pid_t pid, int waitMs = 10000)
{
    QDeadlineTimer deadline(waitMs);
    do {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray fields = stat.readAll();
        const qsizetype close = fields.lastIndexOf(')');
        if (close >= 0 && fields.mid(close + 2, 1) == "Z") return true;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

// The number a script wrote into a file, 0 when there is none.
inline pid_t pidIn(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? static_cast<pid_t>(f.readAll().trimmed().toLongLong()) : 0;
}

} // namespace kestrove::test
