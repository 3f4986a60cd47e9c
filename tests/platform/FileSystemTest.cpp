/*
 * Moves, copies, links and removes real files and then reads the disk back, so that a wrong
 * outcome and a wrong content both show. Most tests work in a QTemporaryDir of their own. Moves
 * between file systems use the TwoFileSystems fixture, which mounts a tmpfs inside its temporary
 * folder and detaches it before that folder is deleted. SimultaneousPlacement builds on it to run
 * one race both with and without the mount. ScopedEnvironment puts back the XDG variables that the
 * test of the app's folders changes.
 */
#include "platform/files/FileSystem.h"
#include "support/TestServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kestrove::platform;

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that can't be opened gives "<missing>", so it can't pass for an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden names are listed so that a temporary copy left behind is counted, and QDir::System adds
// dangling links.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the name for the nth attempt: with "photo" and "txt", 1 is "photo.txt" and 3 is "photo
// 3.txt". Past the limit the name is empty, which ends the search. The lambda copies its arguments
// and can outlive this call.
NameForCounter numbered(const QString& stem, const QString& ext, int limit)
{
    return [=](int n) {
        if (n > limit) return QString();
        return (n == 1 ? stem : stem + u' ' + QString::number(n)) + u'.' + ext;
    };
}

// A second file system (a tmpfs) beside the ordinary temporary folder, so that moves must cross
// file systems. Needs root, which CI has; elsewhere the tests that use it are skipped with the reason.
class TwoFileSystems : public ::testing::Test {
protected:
    void SetUp() override { prepare(true); }

    void prepare(bool mount)
    {
        ASSERT_TRUE(home.isValid());
        other = home.path() + QStringLiteral("/other");
        QDir().mkpath(other);
        local = home.path() + QStringLiteral("/local");
        QDir().mkpath(local);
        if (!mount) return;
        if (::mount("kestrove-test", QFile::encodeName(other).constData(), "tmpfs", 0, "size=64m") != 0)
            REQUIRE_NO_REASON(QStringLiteral("could not mount a tmpfs (it needs root): ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
        // Set after the mount has succeeded, so that TearDown detaches nothing that was not
        // mounted.
        mounted = true;
    }
    void TearDown() override
    {
        // MNT_DETACH takes the mount out of the tree even while something holds it open. This has
        // to come before the destructor of `home` deletes the folder around it.
        if (mounted) ::umount2(QFile::encodeName(other).constData(), MNT_DETACH);
    }

    QTemporaryDir home;
    QString local; // on the disk of the temporary folder
    QString other; // on the tmpfs
    bool mounted = false;
};

} // namespace

TEST(FileSystem, MoveSkipsTakenNamesAndNeverReplaces)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("new.txt"), "new");
    writeFile(dir.filePath("photo.txt"), "user's");
    // A dangling link holds its name as much as a file does.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir.filePath("photo 2.txt")).constData()), 0);

    // A file holds "photo.txt" and the link holds "photo 2.txt", so the third attempt is the first
    // free name.
    const Placed placed = moveToFreeName(dir.filePath("new.txt"), dir.path(), numbered("photo", "txt", 999));
    ASSERT_EQ(placed.outcome, MoveOutcome::moved);
    EXPECT_EQ(placed.path, dir.filePath("photo 3.txt"));
    EXPECT_EQ(readFile(dir.filePath("photo 3.txt")), "new");
    EXPECT_EQ(readFile(dir.filePath("photo.txt")), "user's");
    EXPECT_FALSE(itemExists(dir.filePath("new.txt")));

    writeFile(dir.filePath("second.txt"), "second");
    EXPECT_EQ(moveNoReplace(dir.filePath("second.txt"), dir.filePath("photo.txt")), MoveOutcome::taken);
    EXPECT_EQ(readFile(dir.filePath("photo.txt")), "user's");
    EXPECT_EQ(readFile(dir.filePath("second.txt")), "second");

    QString error;
    // The folder "gone" doesn't exist, which is an error and not a taken name: the outcome
    // differs, a reason is given and the source stays.
    EXPECT_EQ(moveNoReplace(dir.filePath("second.txt"), dir.filePath("gone/x.txt"), &error), MoveOutcome::failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(dir.filePath("second.txt")), "second");
}

// A rename can't cross file systems, so the data has to be copied and the source removed. The
// checks cover what such a copy can lose.
TEST_F(TwoFileSystems, FileMovesAcrossWithItsDataModeAndTime)
{
    const QString source = local + QStringLiteral("/clip.bin");
    // Three MiB of a changing pattern, so that a copy that stops early or leaves zeros differs
    // from the source.
    QByteArray data(3 << 20, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    writeFile(source, data);
    ::chmod(QFile::encodeName(source).constData(), 0750);
    // Access time first, then modification time. They are set after the writing, which would
    // itself change the modification time.
    const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0);
    writeFile(other + QStringLiteral("/clip.bin"), "taken");

    const Placed placed = moveToFreeName(source, other, numbered("clip", "bin", 999));
    ASSERT_EQ(placed.outcome, MoveOutcome::moved) << placed.error.toStdString();
    EXPECT_EQ(placed.path, other + QStringLiteral("/clip 2.bin"));
    EXPECT_EQ(readFile(placed.path), data);
    EXPECT_EQ(readFile(other + QStringLiteral("/clip.bin")), "taken");
    EXPECT_FALSE(itemExists(source));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(placed.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    // Only the two files: no hidden copy left behind.
    EXPECT_EQ(entries(other), (QStringList{"clip 2.bin", "clip.bin"}));
}

TEST_F(TwoFileSystems, FolderMovesAcrossWithContentsAndLinks)
{
    const QString source = local + QStringLiteral("/Project");
    QDir().mkpath(source + QStringLiteral("/sub/deeper"));
    writeFile(source + QStringLiteral("/a.txt"), "a");
    writeFile(source + QStringLiteral("/sub/deeper/b.txt"), "b");
    ASSERT_EQ(::symlink("../a.txt", QFile::encodeName(source + QStringLiteral("/sub/link")).constData()), 0);

    ASSERT_EQ(moveNoReplace(source, other + QStringLiteral("/Project")), MoveOutcome::moved);
    const QString moved = other + QStringLiteral("/Project");
    EXPECT_EQ(readFile(moved + QStringLiteral("/a.txt")), "a");
    EXPECT_EQ(readFile(moved + QStringLiteral("/sub/deeper/b.txt")), "b");
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/sub/link")).isSymLink());
    // The relative link "../a.txt" resolves from its new place, so it must lead into the moved
    // folder. A link rewritten to the source's absolute path would fail here.
    EXPECT_EQ(QFile::symLinkTarget(moved + QStringLiteral("/sub/link")), moved + QStringLiteral("/a.txt"));
    EXPECT_FALSE(itemExists(source));
}

TEST_F(TwoFileSystems, AcrossWhenEveryNameIsTakenLeavesTheSourceAndNoCopy)
{
    const QString source = local + QStringLiteral("/r.txt");
    writeFile(source, "mine");
    writeFile(other + QStringLiteral("/r.txt"), "1");
    writeFile(other + QStringLiteral("/r 2.txt"), "2");

    // With a limit of 2 the names are "r.txt", "r 2.txt" and then an empty one. Both real names
    // are held, so the search gives up with `taken`.
    EXPECT_EQ(moveToFreeName(source, other, numbered("r", "txt", 2)).outcome, MoveOutcome::taken);
    EXPECT_EQ(readFile(source), "mine");
    EXPECT_EQ(entries(other), (QStringList{"r 2.txt", "r.txt"}));
}

// Many placements of the same names into one folder at once: every file ends under its own
// name with its own data, none replaced by another.
class SimultaneousPlacement : public TwoFileSystems, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { prepare(GetParam()); }
};

// The threads compete for "result.txt", "result 2.txt" and so on. Looking for a free name and
// moving afterwards would let two threads choose the same one, so claiming the name and finding it
// taken must be one step.
TEST_P(SimultaneousPlacement, EveryFileKeepsItsOwnName)
{
    const bool across = GetParam();
    const QString target = across ? other : home.path() + QStringLiteral("/target");
    QDir().mkpath(target);
    constexpr int threads = 8;
    constexpr int perThread = 25;
    // The content t * 1000 + i differs for each source while perThread stays below 1000: thread 3,
    // file 7 holds "3007".
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            writeFile(local + QStringLiteral("/src-%1-%2").arg(t).arg(i), QByteArray::number(t * 1000 + i));

    std::vector<std::thread> workers;
    // Sized before the threads start, and each thread appends to its own list, so no lock is
    // needed. The lists are read after the joins.
    std::vector<QStringList> placed(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const Placed p = moveToFreeName(local + QStringLiteral("/src-%1-%2").arg(t).arg(i), target,
                                                numbered("result", "txt", 999));
                // A failure also fills its place, so index i still matches its source, and the
                // check below prints the error as the path.
                placed[t] << (p.outcome == MoveOutcome::moved ? p.path : QStringLiteral("failed: ") + p.error);
            }
        });
    }
    for (auto& w : workers) w.join();

    QSet<QString> names;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            const QString& path = placed[t][i];
            EXPECT_EQ(readFile(path), QByteArray::number(t * 1000 + i)) << path.toStdString();
            names.insert(path);
        }
    }
    // The set drops duplicates, so 200 names mean 200 different targets. The same count in the
    // folder rules out leftover temporary files.
    EXPECT_EQ(names.size(), threads * perThread);
    EXPECT_EQ(entries(target).size(), threads * perThread);
}

INSTANTIATE_TEST_SUITE_P(SameAndAcross, SimultaneousPlacement, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "acrossFileSystems" : "sameFileSystem"; });

TEST(FileSystem, CopyLeavesTheSourceAndTakesTheNextFreeName)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Album/inner"));
    writeFile(dir.filePath("Album/inner/p.jpg"), "pixels");

    // The first name is the source itself and therefore taken, so the copy lands at "Album 2". A
    // successful copy reports `moved` as well.
    const Placed copy = copyToFreeName(dir.filePath("Album"), dir.path(), [](int n) {
        return n == 1 ? QStringLiteral("Album") : QStringLiteral("Album %1").arg(n);
    });
    ASSERT_EQ(copy.outcome, MoveOutcome::moved);
    EXPECT_EQ(copy.path, dir.filePath("Album 2"));
    EXPECT_EQ(readFile(dir.filePath("Album 2/inner/p.jpg")), "pixels");
    EXPECT_EQ(readFile(dir.filePath("Album/inner/p.jpg")), "pixels");
    EXPECT_EQ(entries(dir.path()), (QStringList{"Album", "Album 2"}));
}

// Two links lead to "keep", one inside the removed folder and one given to removeTree directly. In
// both cases the link has to go and the folder behind it has to stay. A path that doesn't exist
// counts as removed.
TEST(FileSystem, RemovingAFolderNeverFollowsALink)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("keep"));
    writeFile(dir.filePath("keep/precious.txt"), "precious");
    QDir().mkpath(dir.filePath("doomed/sub"));
    writeFile(dir.filePath("doomed/sub/x.txt"), "x");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("keep")).constData(),
                        QFile::encodeName(dir.filePath("doomed/sub/to-keep")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("keep")).constData(),
                        QFile::encodeName(dir.filePath("link-to-keep")).constData()),
              0);

    EXPECT_TRUE(removeTree(dir.filePath("doomed")));
    EXPECT_TRUE(removeTree(dir.filePath("link-to-keep")));
    EXPECT_TRUE(removeTree(dir.filePath("never-was")));
    EXPECT_FALSE(itemExists(dir.filePath("doomed")));
    EXPECT_FALSE(itemExists(dir.filePath("link-to-keep")));
    EXPECT_EQ(readFile(dir.filePath("keep/precious.txt")), "precious");
}

// "Photo.jpg" and "photo.jpg" hold equal bytes but are two files, so neither content nor a
// caseless comparison of names may decide. The hard link shares an inode under another name.
TEST(FileSystem, SameFileMeansSameDeviceAndInode)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Photo.jpg"), "same bytes");
    writeFile(dir.filePath("photo.jpg"), "same bytes");
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("Photo.jpg")).constData(),
                     QFile::encodeName(dir.filePath("hard.jpg")).constData()),
              0);

    EXPECT_TRUE(sameFile(dir.filePath("Photo.jpg"), dir.filePath("hard.jpg")));
    EXPECT_TRUE(sameFile(dir.filePath("Photo.jpg"), dir.filePath("./Photo.jpg")));
    EXPECT_FALSE(sameFile(dir.filePath("Photo.jpg"), dir.filePath("photo.jpg")));
    EXPECT_FALSE(sameFile(dir.filePath("Photo.jpg"), dir.filePath("missing.jpg")));
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // The old value is saved on the first call for a name. XDG_DATA_HOME is set twice below, and
    // saving again would restore the test's own value.
    void set(const char* name, const QByteArray& value)
    {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    // An empty optional means that the variable was not set, so it is removed and not left as an
    // empty string.
    ~ScopedEnvironment()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

TEST(FileSystem, FoldersFollowTheXdgVariables)
{
    QTemporaryDir dir;
    // Declared after `dir` and so destroyed before it: the variables stop pointing at the folder
    // before it is deleted.
    ScopedEnvironment env;
    env.set("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    env.set("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    env.set("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QDir().mkpath(dir.filePath("config"));
    writeFile(dir.filePath("config/user-dirs.dirs"),
              "XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(dir.filePath("Incoming")) + "\"\n");

    EXPECT_EQ(dataFolder(), dir.filePath("data/Kestrove"));
    EXPECT_EQ(configFolder(), dir.filePath("config/kestrove"));
    EXPECT_EQ(downloadsFolder(), dir.filePath("Incoming"));
    // Nothing has made this folder yet, so the call itself has to create it, open to its owner
    // alone.
    const QString temp = privateTempFolder();
    EXPECT_EQ(temp, dir.filePath("cache/kestrove/tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(temp).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A relative value is no XDG folder at all.
    env.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(dataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Kestrove"));
}

TEST(NamesThatAreNotUtf8, ReadAsTheirBytesAndAreReachedThroughALinkOrACopy)
{
    const struct {
        QByteArray bytes;
        QString readable;
    } cases[] = {
        {"/p/caf\xE9.jpg", QString::fromUtf8("/p/café.jpg")},
        {"/p/\xC5\x9Fi\xFE.png", QString::fromUtf8("/p/şiþ.png")},      // UTF-8 kept beside a stray byte
        {"/p/\xC0\xAF.txt", QString::fromUtf8("/p/À¯.txt")},            // an overlong '/' is two bytes
        {"/p/\xED\xA0\x80", QString::fromUtf8("/p/í\xC2\xA0\xC2\x80")}, // a lone surrogate
        {"/p/\xEF\xBF\xBD", QString::fromUtf8("/p/\xEF\xBF\xBD")},      // a real U+FFFD stays
    };
    for (const auto& c : cases) {
        // A byte outside valid UTF-8 reads as the Latin-1 character of that number: E9 becomes
        // "é", while the valid pair C5 9F beside a stray FE stays "ş".
        EXPECT_EQ(readablePath(c.bytes), c.readable) << c.bytes.toHex().toStdString();
        // A path fits a string when its readable form encodes back to the same bytes. Among these
        // cases that is true just of the real U+FFFD.
        EXPECT_EQ(pathFitsAString(c.bytes), c.bytes == c.readable.toUtf8()) << c.bytes.toHex().toStdString();
    }

    QTemporaryDir folder;
    const QByteArray source = QFile::encodeName(folder.path()) + "/caf\xE9.jpg";
    // Opened by its raw bytes, because a QString could not carry the lone E9 to the file system.
    FILE* file = std::fopen(source.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("bytes", file);
    std::fclose(file);
    const QString standIn = folder.filePath(QString::fromUtf8("café.jpg"));
    linkOrCopyFromBytes(source, standIn);
    QFile read(standIn);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), "bytes");
    EXPECT_THROW(linkOrCopyFromBytes(source, standIn), std::exception) << "nothing is replaced";
    EXPECT_THROW(linkOrCopyFromBytes(QFile::encodeName(folder.path()), folder.filePath("folder")), std::exception);
    ::unlink(source.constData());
}
