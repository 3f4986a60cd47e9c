/*
 * Tests the file operations on real files in temporary folders: picking free names, moving,
 * copying, zipping, putting moves back, removing, and running outside programs. Moves return
 * records of where an item was and where it went, and reverseMoves works from such a list, so
 * several tests build or collect one and then undo it. A rule that recurs is that an existing file
 * is not replaced: a new name is chosen, or the item stays where it is. The zip results are read
 * back with libarchive, independently of the code that wrote them.
 */
#include "support/ToolsFixture.h"

#include "platform/PlatformError.h"
#include "support/Failures.h"
#include "support/Umask.h"
#include "tools/FileOperations.h"
#include "tools/ToolError.h"

#include <archive.h>
#include <archive_entry.h>

#include <QMap>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrove;
using namespace kestrove::test;
using namespace std::chrono_literals;

using kestrove::testing::failureOf;

namespace {

// The entries of a zip file, name to contents (folders end in "/" and have none).
QMap<QString, QByteArray> zipEntries(const QString& path)
{
    QMap<QString, QByteArray> result;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // A file that can't be opened gives one marked entry, so a comparison fails with a telling
    // name and can't be mistaken for an empty archive.
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 1 << 16) != ARCHIVE_OK) {
        archive_read_free(a);
        result.insert("<unreadable>", {});
        return result;
    }
    archive_entry* entry = nullptr;
    // Stops at the end of the archive and equally at an error, so a damaged archive shows up as
    // missing entries.
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        QByteArray data;
        char buffer[4096];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<qsizetype>(n));
        // The map sorts by name, so the order inside the archive isn't checked, and two entries
        // with the same name would leave only the later one.
        result.insert(QString::fromUtf8(archive_entry_pathname_utf8(entry)), data);
    }
    archive_read_free(a);
    return result;
}

} // namespace

class FileOperations : public ToolsTest {};

TEST_F(FileOperations, UniqueNamesCountUpBeforeTheExtension)
{
    struct Case {
        const char* name;
        QStringList taken;
        const char* expected;
    };
    // The number goes before the last dot and starts at 2, hence "a.tar 2.gz". A dot at the very
    // start doesn't begin an extension, so ".profile" gets its number at the end, while the
    // closing dot of "notes." stays last. A free name is returned unchanged.
    const Case cases[] = {
        {"report.pdf", {}, "report.pdf"},
        {"report.pdf", {"report.pdf", "report 2.pdf"}, "report 3.pdf"},
        {"a.tar.gz", {"a.tar.gz"}, "a.tar 2.gz"},
        {"notes", {"notes"}, "notes 2"},
        {"notes.", {}, "notes."},
        {"notes.", {"notes."}, "notes 2."},
        {".profile", {".profile"}, ".profile 2"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& name : c.taken) writeFile(dir.filePath(name), "");
        EXPECT_EQ(uniqueURL(c.name, dir.path()), dir.filePath(c.expected)) << c.name;
        // uniqueURL only picks a name; it must not create the file, so the folder still holds just
        // the taken ones.
        EXPECT_EQ(entries(dir.path()).size(), c.taken.size());
    }
}

TEST_F(FileOperations, MovingIntoAFolder)
{
    const QString target = root.filePath("Target");
    QDir().mkpath(target);
    const QString a = userFile("one/x.txt", "first");
    const QString b = userFile("two/x.txt", "second");
    const QString already = userFile("y.txt");

    // The last one lies in the target after the first move, spelled another way.
    const JobResult result = applyEach({a, b, files + "/missing.txt", target + "/../Target/./x.txt"},
                                       [&](const QString& file) { return moveInto(file, target); });
    // Four inputs give two moves: the second x.txt takes the next free name, the missing file
    // becomes a failure, and the file already in the target is passed over silently.
    EXPECT_EQ(result.moves, (QList<Move>{{a, target + "/x.txt"}, {b, target + "/x 2.txt"}}));
    ASSERT_EQ(result.failures.size(), 1);
    // Only the first 33 characters are compared, up to "No", because the rest of the reason isn't
    // fixed here.
    EXPECT_EQ(result.failures.first().left(33), "missing.txt couldn't be moved: No");
    EXPECT_EQ(readFile(target + "/x.txt"), "first");
    EXPECT_EQ(readFile(target + "/x 2.txt"), "second");
    // Already in the folder (also when spelled another way): no move, no failure.
    EXPECT_EQ(moveInto(already, files + "/./"), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(already));
    EXPECT_TRUE(result.outputs.isEmpty());
    // Moving changes no sizes, so the byte totals stay at zero, and the moved files are listed as
    // moves, not as outputs.
    EXPECT_EQ(result.before + result.after, 0);
}

TEST_F(FileOperations, CopiesTakeFreeNamesAndFailuresDontStopTheRest)
{
    const QString photo = userFile("photo.jpg", "pixels");
    const QString album = files + "/Album";
    writeFile(album + "/inner/p.jpg", "p");
    const QString other = root.filePath("Other");
    QDir().mkpath(other);

    // Copying into the file's own folder finds the name taken by the original itself, so the copy
    // becomes "photo 2.jpg".
    const JobResult here = copyFiles({photo}, files);
    EXPECT_EQ(here.outputs, QStringList{files + "/photo 2.jpg"});
    EXPECT_EQ(readFile(files + "/photo 2.jpg"), "pixels");

    // The missing file comes first on purpose: the folder and the photo after it must still be
    // copied, in input order.
    const JobResult there = copyFiles({files + "/nothing.jpg", album, photo}, other);
    EXPECT_EQ(there.outputs, (QStringList{other + "/Album", other + "/photo.jpg"}));
    EXPECT_EQ(there.failures.size(), 1);
    EXPECT_EQ(readFile(other + "/Album/inner/p.jpg"), "p");
    EXPECT_EQ(readFile(photo), "pixels");

    // Into a folder inside itself: the copy holds what was there, not the copy being made.
    const JobResult inside = copyFiles({album}, album + "/inner");
    EXPECT_EQ(inside.outputs, QStringList{album + "/inner/Album"});
    EXPECT_EQ(readFile(album + "/inner/Album/inner/p.jpg"), "p");
    // Had the copy picked up its own output, an Album folder would appear here next to p.jpg.
    EXPECT_EQ(entries(album + "/inner/Album/inner"), QStringList{"p.jpg"});
}

TEST_F(FileOperations, ZipOfOneFileHoldsItUnderItsName)
{
    // Fixes the umask so the permission check doesn't depend on the machine: 0666 without the bits
    // of 022 is 0644.
    const kestrove::testing::UmaskForTest umask(022);
    const QString photo = userFile("photo.jpg", "pixels");
    const QString archive = zipFiles(ctx, {photo});
    // A single input gives the archive its name, without the extension, and the archive lies
    // beside it.
    EXPECT_EQ(archive, files + "/photo.zip");
    // A result like any other: readable where the user's new files are.
    EXPECT_EQ(kestrove::testing::permissionsOf(archive), 0644);
    EXPECT_EQ(zipEntries(archive), (QMap<QString, QByteArray>{{"photo.jpg", "pixels"}}));

    writeFile(files + "/Project/src/main.c", "int main;");
    writeFile(files + "/Project/çiçek.txt", "flower");
    // Paths inside start at the folder's own name, not at the path it was found under. Folders
    // have entries of their own, and the name beyond ASCII must survive as UTF-8.
    EXPECT_EQ(zipEntries(zipFiles(ctx, {files + "/Project"})),
              (QMap<QString, QByteArray>{{"Project/", ""},
                                         {"Project/src/", ""},
                                         {"Project/src/main.c", "int main;"},
                                         {"Project/çiçek.txt", "flower"}}));
    // Both archives are finished by now, so nothing from making them may remain in the temporary
    // folder.
    EXPECT_EQ(entries(ctx.temporaryFolder), QStringList());
}

TEST_F(FileOperations, ZipOfSeveralFilesTellsSameNamesApart)
{
    const QString a1 = userFile("one/a.txt", "first");
    const QString a2 = userFile("two/a.txt", "second");
    const QString b = userFile("b.txt", "bee");
    // With several inputs the archive has a general name and goes into the folder of the first
    // one, here files/one. Inside it, the second a.txt is renamed "a 2.txt", since both would
    // otherwise share one name.
    const QString archive = zipFiles(ctx, {a1, a2, b});
    EXPECT_EQ(archive, files + "/one/Archive.zip");
    EXPECT_EQ(zipEntries(archive),
              (QMap<QString, QByteArray>{{"a.txt", "first"}, {"a 2.txt", "second"}, {"b.txt", "bee"}}));
    // The first Archive.zip is still there, so the next one counts up and doesn't overwrite it.
    EXPECT_EQ(zipFiles(ctx, {a1, b}), files + "/one/Archive 2.zip");
}

TEST_F(FileOperations, ZipFailuresLeaveNothingBehind)
{
    EXPECT_EQ(failureOf([&] { zipFiles(ctx, {}); }), "This file can't be read");
    const QString a = userFile("a.txt");
    // One missing input fails the whole archive, even though a.txt is readable; copyFiles, in
    // contrast, carries on with the rest.
    EXPECT_EQ(failureOf([&] { zipFiles(ctx, {a, files + "/gone.txt"}); }), "This file can't be read");
    // Changes are made to copies of the context, so the checks at the end still look at the real
    // temporary folder. A missing output folder and a missing temporary folder give the same
    // message.
    JobContext nowhere = ctx;
    nowhere.outputFolder = root.filePath("missing");
    EXPECT_EQ(failureOf([&] { zipFiles(nowhere, {a}); }), "The result couldn't be saved");
    JobContext noTemp = ctx;
    noTemp.temporaryFolder = root.filePath("no-temp");
    EXPECT_EQ(failureOf([&] { zipFiles(noTemp, {a}); }), "The result couldn't be saved");
    EXPECT_EQ(entries(ctx.temporaryFolder), QStringList());
    EXPECT_EQ(entries(files), QStringList{"a.txt"});
}

TEST_F(FileOperations, PuttingBackGoesLastFirst)
{
    // x went to y, then y went to z: only undoing the second move first brings x home.
    const QString x = userFile("x.txt", "x");
    const QString y = root.filePath("Middle/x.txt");
    const QString z = root.filePath("Far/x.txt");
    QDir().mkpath(root.filePath("Middle"));
    QDir().mkpath(root.filePath("Far"));
    ASSERT_TRUE(QFile::rename(x, y));
    ASSERT_TRUE(QFile::rename(y, z));
    QDir(files).removeRecursively(); // the old folder is made again when needed

    // Run backwards, z goes to y and then y goes to x. Run forwards, the first step would find
    // nothing at y. The result counts the moves that couldn't be undone, so 0 means all are back.
    EXPECT_EQ(reverseMoves({{x, y}, {y, z}}), 0);
    EXPECT_EQ(readFile(x), "x");
    EXPECT_FALSE(QFileInfo::exists(y));
    EXPECT_FALSE(QFileInfo::exists(z));
}

TEST_F(FileOperations, PuttingBackRemovesOnlyTheFoldersTheJobMade)
{
    // The organizer made "Images" and moved a and b into it. A user's own empty "Images" in
    // another place, which a third move went through, must stay.
    const QString made = files + "/Images";
    const QString users = root.filePath("Mine/Images");
    QDir().mkpath(made);
    QDir().mkpath(users);
    const QString a = userFile("a.png", "a");
    const QString b = userFile("b.png", "b");
    const QString c = userFile("c.png", "c");
    ASSERT_TRUE(QFile::rename(a, made + "/a.png"));
    ASSERT_TRUE(QFile::rename(b, made + "/b.png"));
    ASSERT_TRUE(QFile::rename(c, users + "/c.png"));
    const QList<Move> moves{{a, made + "/a.png"}, {b, made + "/b.png"}, {c, users + "/c.png"}};

    // Only the folders in the second argument may be removed, and only once they are empty. The
    // users folder is empty as well after this, but it isn't in the list.
    EXPECT_EQ(reverseMoves(moves, {made}), 0);
    EXPECT_EQ(readFile(a) + readFile(b) + readFile(c), "abc");
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QFileInfo(users).isDir());

    // A made folder that still holds something else stays.
    QDir().mkpath(made);
    writeFile(made + "/kept.png", "k");
    ASSERT_TRUE(QFile::rename(a, made + "/a.png"));
    // The folder that has to stay doesn't count as a failure: the result is still 0, since the one
    // move was undone.
    EXPECT_EQ(reverseMoves({{a, made + "/a.png"}}, {made}), 0);
    EXPECT_EQ(readFile(made + "/kept.png"), "k");
}

TEST_F(FileOperations, PuttingBackNeverReplaces)
{
    const QString from = userFile("doc.txt", "moved");
    const QString to = root.filePath("Away/doc.txt");
    QDir().mkpath(root.filePath("Away"));
    ASSERT_TRUE(QFile::rename(from, to));
    writeFile(from, "a new file at the old place");

    // Both moves fail, for different reasons: the old place of the first is occupied again, and
    // the second has nothing left to bring back.
    EXPECT_EQ(reverseMoves({{from, to}, {files + "/gone.txt", root.filePath("Away/gone.txt")}}), 2);
    EXPECT_EQ(readFile(from), "a new file at the old place");
    EXPECT_EQ(readFile(to), "moved");
}

// Another file that took the moved file's name after the move (the file system may even give it
// the same inode) is not the moved file, and neither is one changed since: both stay.
TEST_F(FileOperations, PuttingBackTakesOnlyTheItemThatWasMoved)
{
    const QString away = root.filePath("Away");
    QDir().mkpath(away);
    QList<Move> moves;
    for (const char* name : {"swapped.txt", "edited.txt", "kept.txt"}) {
        const std::optional<Move> move = moveInto(userFile(name, "moved"), away);
        // moveInto records an identity for the item it moved, which is what reverseMoves compares
        // later. The moves written by hand in the tests above give just the two paths.
        ASSERT_TRUE(move && move->identity);
        moves << *move;
    }
    // The name stays the same but the item behind it is new, so a check by path alone would
    // wrongly take it back.
    ASSERT_TRUE(QFile::remove(moves[0].to));
    writeFile(moves[0].to, "someone else's");
    {
        // The inner block closes the file, so the added text is written out before reverseMoves
        // looks at it.
        QFile edited(moves[1].to);
        ASSERT_TRUE(edited.open(QIODevice::Append));
        edited.write(", then edited");
    }

    // Of the three, only kept.txt still matches its record and returns; the other two are counted
    // and left alone.
    EXPECT_EQ(reverseMoves(moves), 2);
    EXPECT_EQ(readFile(moves[0].to), "someone else's");
    EXPECT_FALSE(QFileInfo::exists(moves[0].from));
    EXPECT_EQ(readFile(moves[1].to), "moved, then edited");
    EXPECT_EQ(readFile(moves[2].from), "moved");
}

TEST_F(FileOperations, RemoveItemIgnoresWhatIsNotThere)
{
    writeFile(files + "/dir/inner.txt", "");
    // The folder goes together with what is in it. The two calls after it, for a path that doesn't
    // exist and for no path at all, must do nothing.
    removeItem(files + "/dir");
    removeItem(files + "/never");
    removeItem(std::nullopt);
    EXPECT_EQ(entries(files), QStringList());
}

TEST(RunCommand, MergedOutputAndTheExitStatus)
{
    // The doubled backslashes leave the escapes for printf to turn into bytes. Octal 303 251 is
    // the UTF-8 form of é, and 377 is a byte that is never valid UTF-8, so it must arrive as the
    // replacement character (EF BF BD). The error text is expected first, because both streams
    // share one output in the order written.
    const CommandResult result =
        runCommand("/bin/sh", {"-c", "echo to-error >&2; printf 'caf\\303\\251 \\377'; exit 3"}, 10s);
    // A program that ran and ended with a non-zero status is an ordinary result; only the cases in
    // the next test are failures.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, QString::fromUtf8("to-error\ncafé \xEF\xBF\xBD"));
    EXPECT_EQ(runCommand("/bin/true", {}, 10s).output, QString());
}

TEST(RunCommand, MissingProgramAndHungProgramAreFailures)
{
    // The message names the last part of the path only, "tool" here and "sh" below.
    EXPECT_EQ(failureOf([] { runCommand("/nonexistent/tool", {}, 10s); }), "tool couldn't be started");

    // The tool starts a helper and both hang; both are stopped at the time limit.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("helper.pid");
    // With sh -c, the first argument after the script becomes $0, so the path reaches the script
    // without being quoted into it. $! is the helper's process number, and wait keeps the shell
    // running until the 300 ms are up, long before the sleep would end.
    EXPECT_EQ(failureOf([&] {
                  runCommand("/bin/sh", {"-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile}, 300ms);
              }),
              "sh took too long and was stopped");
    const pid_t helper = readFile(pidFile).trimmed().toInt();
    // An empty or missing file reads as 0, and kill with process number 0 addresses the test's own
    // process group, so the loop below must not run with it.
    ASSERT_GT(helper, 0);
    bool gone = false;
    // Stopping the helper may take a moment to show, so this looks up to 100 times, 20 ms apart,
    // about two seconds in all.
    for (int i = 0; i < 100 && !gone; ++i) {
        // Gone, or a zombie that nobody has reaped yet.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(helper));
        // Signal 0 sends nothing and only asks whether the process exists. A zombie still answers,
        // which is why its state is read from /proc as well.
        gone = ::kill(helper, 0) != 0 || stat.contains(") Z ");
        if (!gone) ::usleep(20000);
    }
    EXPECT_TRUE(gone) << "the helper " << helper << " still runs";
}
