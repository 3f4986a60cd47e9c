/*
 * Checks how a typed name becomes a file name and when a rename is refused, on real files in the
 * fixture's folders. cleanedName() is tested alone first, then through renameFiles(), which
 * reports a refusal in failures and a completed rename in moves. Most refusals go through
 * failureOf(), followed by a look at the disk to see that nothing was overwritten or lost. The
 * expected messages are English, so the fixture switches the interface language for the length of
 * each test.
 */
#include "editors/Rename.h"

#include "core/Texts.h"
#include "support/ToolsFixture.h"

#include <QFile>

#include <unistd.h>

using namespace kestrove;
using namespace kestrove::test;

namespace {

// Keeps the language setting that was in force and puts it back afterwards, since it is shared
// beyond this fixture.
class RenameTest : public ToolsTest {
protected:
    void SetUp() override
    {
        // The old setting has to be read before it is overwritten, or TearDown() would restore
        // false whatever it had been.
        ToolsTest::SetUp();
        turkish_ = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override { setTurkishUI(turkish_); }

    // Renames one file and gives the first failure. value(0) returns a null string when there is
    // none, so a rename that wrongly succeeds shows up as a failed comparison and not as an index
    // out of range.
    QString failureOf(const QString& file, const QString& name)
    {
        const JobResult result = renameFiles(ctx, {file}, name);
        return result.failures.value(0);
    }

private:
    bool turkish_ = false;
};

} // namespace

TEST_F(RenameTest, CleansTheTypedName)
{
    EXPECT_EQ(cleanedName(QStringLiteral("  report.pdf \t")), QStringLiteral("report.pdf"));
    // The slash and the colon each become a dash, so the text can't name a folder.
    EXPECT_EQ(cleanedName(QStringLiteral("a/b:c.txt")), QStringLiteral("a-b-c.txt"));
    EXPECT_EQ(cleanedName(QStringLiteral("   ")), QString());
}

TEST_F(RenameTest, RenamesAndRefusesWhatCanNotBeUsed)
{
    const QString file = userFile(QStringLiteral("old.txt"), "mine");
    const QString other = userFile(QStringLiteral("other.txt"), "someone else's");

    // The space is trimmed first, which leaves a name starting with a dot. Testing for the dot
    // before trimming would let this one through.
    EXPECT_EQ(failureOf(file, QStringLiteral(" .hidden")), QStringLiteral("That name can't be used"));
    EXPECT_EQ(failureOf(file, QStringLiteral("   ")), QStringLiteral("That name can't be used"));
    EXPECT_EQ(failureOf(file, QStringLiteral("other.txt")), QStringLiteral("That name is already taken"));
    EXPECT_EQ(readFile(other), "someone else's");

    // Trimming and replacing both apply: "  a/b:c  " becomes "a-b-c". The .txt of the old name is
    // not added back.
    const JobResult result = renameFiles(ctx, {file}, QStringLiteral("  a/b:c  "));
    ASSERT_EQ(result.moves.size(), 1);
    EXPECT_EQ(result.moves[0], (Move{file, files + QStringLiteral("/a-b-c")}));
    EXPECT_EQ(readFile(files + QStringLiteral("/a-b-c")), "mine");
}

TEST_F(RenameTest, ACaseOnlyRenameNeverOverwritesTheFileOfTheOtherCase)
{
    // Linux file systems tell the two apart: "notes.txt" is a second file, not the same one.
    const QString upper = userFile(QStringLiteral("Notes.txt"), "upper");
    const QString lower = userFile(QStringLiteral("notes.txt"), "lower");
    EXPECT_EQ(failureOf(upper, QStringLiteral("notes.txt")), QStringLiteral("That name is already taken"));
    EXPECT_EQ(readFile(upper), "upper");
    EXPECT_EQ(readFile(lower), "lower");

    // No photo.jpg exists here, so a change of case alone goes through; it is refused above only
    // because the other spelling is a file of its own.
    const QString photo = userFile(QStringLiteral("Photo.JPG"), "photo");
    const JobResult result = renameFiles(ctx, {photo}, QStringLiteral("photo.jpg"));
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(u' ').toStdString();
    EXPECT_EQ(readFile(files + QStringLiteral("/photo.jpg")), "photo");
    EXPECT_FALSE(QFile::exists(photo));
}

TEST_F(RenameTest, AHardLinkOfTheFileUnderTheNewNameCountsAsTaken)
{
    const QString file = userFile(QStringLiteral("a.txt"), "same");
    // Both names now lead to one file. A check that asks whether source and target are the same
    // file would take b.txt for the file itself and not for a taken name.
    ASSERT_EQ(
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(files + QStringLiteral("/b.txt")).constData()),
        0);
    EXPECT_EQ(failureOf(file, QStringLiteral("b.txt")), QStringLiteral("That name is already taken"));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(RenameTest, AHardLinkSpelledInAnotherCaseCountsAsTaken)
{
    // rename() between two links of one file succeeds and does nothing: it must not say done.
    const QString lower = userFile(QStringLiteral("pair.txt"), "same");
    const QString upper = files + QStringLiteral("/PAIR.txt");
    ASSERT_EQ(::link(QFile::encodeName(lower).constData(), QFile::encodeName(upper).constData()), 0);
    EXPECT_EQ(failureOf(lower, QStringLiteral("PAIR.txt")), QStringLiteral("That name is already taken"));
    EXPECT_EQ(entries(files), (QStringList{"PAIR.txt", "pair.txt"}));
}

TEST_F(RenameTest, ANameWithANulOrTheCurrentNameMovesNothing)
{
    const QString file = userFile(QStringLiteral("old.txt"), "mine");
    // A C path ends at its first NUL, so a name passed on unchecked would quietly become "new".
    EXPECT_EQ(failureOf(file, QStringLiteral("new") + QChar(u'\0') + QStringLiteral("name.txt")),
              QStringLiteral("That name can't be used"));

    // Trimmed, this is the name the file has already: neither a failure nor a move is reported.
    const JobResult same = renameFiles(ctx, {file}, QStringLiteral("  old.txt  "));
    EXPECT_TRUE(same.failures.isEmpty()) << same.failures.join(u' ').toStdString();
    EXPECT_TRUE(same.moves.isEmpty()) << "a move to itself for Undo";
    EXPECT_EQ(entries(files), QStringList{"old.txt"});
}

TEST_F(RenameTest, AReceivedFileIsRenamedIntoDownloads)
{
    const QString received = inboxFile(QStringLiteral("scan.png"), "received");
    const JobResult result = renameFiles(ctx, {received}, QStringLiteral("Invoice.png"));
    ASSERT_EQ(result.moves.size(), 1);
    // The target folder is Downloads and not the folder the file came from.
    EXPECT_EQ(result.moves[0].to, ctx.downloadsFolder + QStringLiteral("/Invoice.png"));
    EXPECT_EQ(readFile(ctx.downloadsFolder + QStringLiteral("/Invoice.png")), "received");

    writeFile(ctx.downloadsFolder + QStringLiteral("/Taken.png"), "already here");
    const QString another = inboxFile(QStringLiteral("two.png"));
    // The name is looked up where the file would go: Taken.png exists in Downloads, not beside
    // two.png.
    EXPECT_EQ(failureOf(another, QStringLiteral("Taken.png")), QStringLiteral("That name is already taken"));
}
