#include "core/Durations.h"
#include "core/FolderSize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrove;

TEST(ClockTextTenths, RoundsToTenthsBeforeSplitting)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00.0"},     {125.34, "2:05.3"}, {59.96, "1:00.0"}, // not 0:60.0
        {59.94, "0:59.9"}, {119.95, "2:00.0"}, {3600, "60:00.0"},        {0.04, "0:00.0"},
        {9.999, "0:10.0"}, {-2.5, "-0:02.5"},  {std::nan(""), "0:00.0"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(clockTextTenths(seconds), text) << seconds;
}

namespace {

void writeFile(const QString& path, qint64 bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(bytes, 'x')), bytes);
}

qint64 allocated(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<qint64>(st.st_blocks) * 512 : -1;
}

} // namespace

TEST(FolderSize, CountsEverythingInsideAndNothingBehindALink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder + "/deep/deeper"));
    writeFile(folder + "/a.bin", 40000);
    writeFile(folder + "/.hidden", 20000);
    writeFile(folder + "/deep/deeper/b.bin", 30000);
    // A large file outside, reached through links to it and to its folder.
    ASSERT_TRUE(QDir().mkpath(root.filePath("outside")));
    writeFile(root.filePath("outside/big.bin"), 4000000);
    ASSERT_TRUE(QFile::link(root.filePath("outside/big.bin"), folder + "/link-to-file"));
    ASSERT_TRUE(QFile::link(root.filePath("outside"), folder + "/deep/link-to-folder"));

    const qint64 contents =
        allocated(folder + "/a.bin") + allocated(folder + "/.hidden") + allocated(folder + "/deep/deeper/b.bin");
    const qint64 links = allocated(folder + "/link-to-file") + allocated(folder + "/deep/link-to-folder");
    EXPECT_GE(contents, 90000);
    EXPECT_EQ(folderSize(folder), contents + links);

    EXPECT_EQ(folderSize(folder + "/a.bin"), allocated(folder + "/a.bin"));
    // A link given itself is measured as a link, not as what it points at.
    EXPECT_LT(folderSize(folder + "/link-to-file"), 4000000);
    EXPECT_EQ(folderSize(root.filePath("missing")), 0);
    EXPECT_EQ(folderSize(""), 0);
}

namespace {

// The size as an ordinary user measures it: root reads every folder, so a test run as root
// measures in a child that has given up root for the unprivileged "nobody" id. -1 when the
// child couldn't.
qint64 folderSizeAsAUser(const QString& path)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t nobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(1);
        const qint64 size = folderSize(path);
        const bool written = ::write(pipeEnds[1], &size, sizeof size) == ssize_t(sizeof size);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    qint64 size = -1;
    if (child < 0 || ::read(pipeEnds[0], &size, sizeof size) != ssize_t(sizeof size)) size = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? size : -1;
}

} // namespace

TEST(FolderSize, AnUnreadableFolderInsideCountsNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath("locked")));
    writeFile(root.filePath("locked/secret.bin"), 50000);
    writeFile(root.filePath("open.bin"), 10000);
    // Everything but the locked folder is open to every user, the child without root included.
    for (const char* open : {"", "open.bin"})
        ASSERT_EQ(::chmod(QFile::encodeName(root.filePath(open)).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.filePath("locked")).constData(), 0), 0);
    EXPECT_EQ(folderSizeAsAUser(root.path()), allocated(root.filePath("open.bin")));
    // The secret is there to be missed: whoever may read the folder counts it.
    if (::geteuid() == 0) {
        EXPECT_GT(folderSize(root.path()), allocated(root.filePath("open.bin")));
    }
    ::chmod(QFile::encodeName(root.filePath("locked")).constData(), 0700);
}
