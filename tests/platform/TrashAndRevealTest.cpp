/*
 * Exercises moving files to the trash and back, and showing files in a file manager, against real
 * files and a real message bus that belong to the tests. The trash tests redirect XDG_DATA_HOME
 * into a temporary folder for their duration. The reveal tests put a recording file manager on a
 * private bus, or leave it out to force the fallback to a folder opener. The last test replaces
 * PATH to control which xdg-open is found. Answers arrive through callbacks, so these tests run
 * the event loop until one is there.
 */
#include "platform/dbus/Reveal.h"
#include "platform/files/Trash.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace kestrove::platform;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it. The file is flushed and
// closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker tells a file that can't be opened from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The home trash inside a temporary XDG_DATA_HOME, so the user's own Trash is never touched.
class Trash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_DATA_HOME");
        // qgetenv gives an empty value both for an unset variable and for an empty one, so this
        // flag is needed to restore the right state.
        wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        QDir().mkpath(dir.filePath("data"));
    }
    // Also undoes a test's own change to XDG_DATA_HOME, because it restores the value from before
    // SetUp.
    void TearDown() override
    {
        if (wasSet)
            qputenv("XDG_DATA_HOME", saved);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Each test gets its own fixture object and so its own folder, which is removed with
    // everything in it when the object is destroyed.
    QTemporaryDir dir;
    QByteArray saved;
    bool wasSet = false;
};

} // namespace

TEST_F(Trash, AnItemGoesToTheTrashAndComesBack)
{
    const QString file = dir.filePath("files/report.pdf");
    writeFile(file, "pages");

    QString error;
    const auto trashed = moveToTrash(file, &error);
    ASSERT_TRUE(trashed) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(trashed->original, file);
    // A trash keeps the items in "files" and a record of where each came from in "info"; both
    // sides are checked here.
    EXPECT_TRUE(trashed->inTrash.startsWith(dir.filePath("data/Trash/files/"))) << trashed->inTrash.toStdString();
    EXPECT_EQ(readFile(trashed->inTrash), "pages");
    const QString info = trashInfoPath(trashed->inTrash);
    EXPECT_TRUE(readFile(info).contains("Path=")) << info.toStdString();

    EXPECT_EQ(putBack(*trashed), MoveOutcome::moved);
    EXPECT_EQ(readFile(file), "pages");
    EXPECT_FALSE(QFileInfo::exists(trashed->inTrash));
    // Putting back has to remove the record too, or the trash would go on listing an item it no
    // longer holds.
    EXPECT_FALSE(QFileInfo::exists(info));
}

TEST_F(Trash, PuttingBackNeverReplacesWhatIsThereNow)
{
    const QString file = dir.filePath("files/notes.txt");
    writeFile(file, "old");
    const auto trashed = moveToTrash(file);
    ASSERT_TRUE(trashed);
    writeFile(file, "new");

    // A refusal leaves both sides untouched: the new file stays, and the old one keeps its place
    // and its record in the trash, so it can still be put back later.
    EXPECT_EQ(putBack(*trashed), MoveOutcome::taken);
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(readFile(trashed->inTrash), "old");
    EXPECT_TRUE(QFileInfo::exists(trashInfoPath(trashed->inTrash)));

    EXPECT_FALSE(moveToTrash(dir.filePath("files/missing.txt")));
}

// A desktop that has never had a Trash: the home trash is made, private, and the item arrives in
// it (not in "files" and "info" of some other folder).
TEST_F(Trash, TheHomeTrashIsMadeWhenMissing)
{
    // Neither "fresh" nor "share" exists yet, so the whole path has to be created along with the
    // trash.
    const QString data = dir.filePath("fresh/share");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString file = dir.filePath("work/result.txt");
    writeFile(file, "result");
    // Folders made by a relative name would land in the working directory. Setting it to a known
    // place lets the checks for "work/files" and "work/info" notice them.
    QDir::setCurrent(dir.filePath("work"));

    const auto trashed = moveToTrash(file);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(QFileInfo(trashed->inTrash).absolutePath(), data + "/Trash/files");
    EXPECT_EQ(readFile(trashed->inTrash), "result");
    EXPECT_TRUE(QFileInfo::exists(trashInfoPath(trashed->inTrash)));
    // The mask picks out the group and other permissions that must be off; a result of 0 means
    // that none of the three is set.
    EXPECT_EQ(QFileInfo(data + "/Trash").permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("work/files")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("work/info")));
    // The working directory belongs to the whole process, so it is moved out of the temporary
    // folder before that is removed.
    QDir::setCurrent(QDir::tempPath());
}

namespace {

// A stand-in file manager on a private bus: records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    // With all slots exported, the slot names are the method names callers use on the bus, so
    // renaming one would make its calls fail.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
    void ShowFolders(const QStringList& uris, const QString&) { shown << uris; }
};

// A dbus-daemon of its own for one test, so no desktop's session bus is needed or touched.
class FileManagerBus : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_RUNNING(bus); }

    kestrove::testing::PrivateBus bus;
};

} // namespace

TEST_F(FileManagerBus, RevealAsksTheFileManagerToShowTheItems)
{
    FakeFileManager manager;
    QDBusConnection service = bus.connect();
    ASSERT_TRUE(service.isConnected());
    // The object is registered before the name, so whoever finds the name on the bus also finds
    // something there to answer.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QStringList opened;
    // Only records that the fallback was used; with a file manager on the bus the list has to stay
    // empty.
    const FolderOpener opener = [&](const QUrl& url, const Opened&) { opened << url.toString(); };
    // An optional keeps "no answer yet" apart from an answer of false.
    std::optional<bool> answer;
    revealInFileManager({QStringLiteral("/home/u/a b.txt"), QStringLiteral("/home/u/ç.png")}, bus.connect(), opener,
                        [&](bool ok) { answer = ok; });
    // The fake file manager lives on this same thread, so waiting must run the event loop, both to
    // let it serve the call and to deliver the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(*answer);
    // The paths arrive as percent-encoded URIs: the space becomes %20, and ç, two bytes in UTF-8,
    // becomes %C3%A7.
    EXPECT_EQ(manager.shown, (QStringList{"file:///home/u/a%20b.txt", "file:///home/u/%C3%A7.png"}));
    EXPECT_TRUE(opened.isEmpty());

    // A folder to open (Downloads) is shown as a folder.
    manager.shown.clear();
    // Without the reset the next wait would end at once on the earlier answer.
    answer.reset();
    openFolderInFileManager(QStringLiteral("/home/u/Downloads"), bus.connect(), opener, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(manager.shown, QStringList{"file:///home/u/Downloads"});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(FileManagerBus, WithoutAFileManagerTheFolderIsOpened)
{
    QStringList opened;
    std::optional<bool> answer;
    const FolderOpener opener = [&](const QUrl& url, const Opened& done) {
        opened << url.toString();
        // Answering false makes it visible that the opener's result is what reaches the caller.
        done(false);
    };
    revealInFileManager({QStringLiteral("/home/u/Pictures/a.png")}, bus.connect(), opener,
                        [&](bool ok) { answer = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    // The fallback can't point out a single file, so the folder that holds it is opened instead.
    EXPECT_EQ(opened, QStringList{"file:///home/u/Pictures"});
    EXPECT_FALSE(*answer) << "what the folder's opener answered is passed on";
    answer.reset();
    openFolderInFileManager(QStringLiteral("/home/u/Downloads"), bus.connect(), opener, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(opened.last(), "file:///home/u/Downloads");
}

// The folder's last way out is xdg-open from PATH: one that opens it, one that fails, none.
TEST(XdgOpen, OpensTheFolderOrSaysItCouldNot)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // Writes a shell script named xdg-open with the given body, replacing the previous one. It is
    // closed before use, so its text is on disk and it isn't open for writing when it is run.
    const auto tool = [&](const QString& body) {
        QFile script(bin.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body.toUtf8() + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    const QByteArray path = qgetenv("PATH");
    // PATH now holds this one folder, so an installed xdg-open can't be found. The scripts name
    // /bin/sh by its full path and use only shell built-ins, which need no PATH.
    qputenv("PATH", bin.path().toUtf8());
    const auto open = [](const QString& folder) {
        std::optional<bool> answer;
        openWithXdgOpen(QUrl::fromLocalFile(folder), [&](bool ok) { answer = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(false);
    };

    // The script saves its first argument, which shows exactly what address it was handed.
    tool("echo \"$1\" > '" + bin.filePath("asked") + "'");
    EXPECT_TRUE(open(QStringLiteral("/home/u/My Pictures")));
    EXPECT_EQ(readFile(bin.filePath("asked")).trimmed(), "file:///home/u/My%20Pictures");
    // The tool starts but ends with a non-zero code, which has to count as a failure just as a
    // missing tool does.
    tool(QStringLiteral("exit 3")); // no handler for folders
    EXPECT_FALSE(open(QStringLiteral("/home/u")));
    QFile::remove(bin.filePath("xdg-open"));
    EXPECT_FALSE(open(QStringLiteral("/home/u"))) << "no xdg-open at all";
    // PATH is shared by the whole process, and later tests may start programs by name.
    qputenv("PATH", path);
}

#include "TrashAndRevealTest.moc"
