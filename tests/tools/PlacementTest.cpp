/*
 * Checks where a finished temporary result ends up, under which name, and when it is refused, by
 * running the placement functions on real files and comparing the returned paths with what is then
 * on disk. The fixture gives each test its own user files, Downloads and temporary folder.
 * Placements within one test add up: a name taken by an earlier step pushes a later one to the
 * next number, so the order of steps matters.
 */
#include "support/ToolsFixture.h"

#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QRegularExpression>

#include <unistd.h>

using namespace kestrove;
using namespace kestrove::test;

namespace {

// Turns a ToolError into a string, so one EXPECT_EQ covers both outcomes and a failing row in a
// table doesn't end the rows after it.
QString savedOrError(const JobContext& ctx, const QString& temp, const QString& original, const QString& suffix)
{
    try {
        return placeResult(ctx, temp, original, suffix);
    } catch (const ToolError& error) {
        return QStringLiteral("error: ") + error.text();
    }
}

} // namespace

class Placement : public ToolsTest {};

TEST_F(Placement, BesideTheOriginalUnderTheFirstFreeName)
{
    // The extension comes from the result, not the original, so photo.png leaves photo.jpg free.
    // Numbering starts at 2: the second result becomes photo 2.jpg.
    const QString original = userFile("photo.png");
    EXPECT_EQ(placeResult(ctx, tempResult("jpg", "first"), original, ""), files + "/photo.jpg");
    EXPECT_EQ(placeResult(ctx, tempResult("jpg", "second"), original, ""), files + "/photo 2.jpg");
    EXPECT_EQ(placeResult(ctx, tempResult("jpg"), original, " compressed"), files + "/photo compressed.jpg");
    // A result without an extension (a folder of pages) keeps the bare name.
    const QString folder = tempURL(ctx, "");
    // tempURL only makes up a name, so the folder has to be created before it can be placed.
    QDir().mkpath(folder);
    EXPECT_EQ(placeResult(ctx, folder, original, " pages"), files + "/photo pages");
    EXPECT_EQ(readFile(files + "/photo.jpg"), "first");
    EXPECT_EQ(readFile(files + "/photo 2.jpg"), "second");
    // Results are moved, not copied: nothing stays behind in the temporary folder.
    EXPECT_EQ(entries(ctx.temporaryFolder), QStringList());
}

TEST_F(Placement, CandidateFoldersInTurn)
{
    const QString results = root.filePath("Results");
    QDir().mkpath(results);
    const QString original = userFile("a.png");
    const QString received = inboxFile("b.png");
    const QString orphan = root.filePath("gone/c.png"); // its folder was removed meanwhile

    struct Case {
        const char* what;
        std::optional<QString> saving;
        QString original;
        QString expected;
    };
    const Case cases[] = {
        {"saving folder first", results, original, results + "/a.jpg"},
        {"beside when no saving folder", std::nullopt, original, files + "/a 2.jpg"},
        {"deleted saving folder: beside", root.filePath("deleted"), original, files + "/a 3.jpg"},
        {"deleted saving folder and original's folder: Downloads", root.filePath("deleted"), orphan,
         ctx.downloadsFolder + "/c.jpg"},
        {"a file from the inbox: Downloads, never the inbox", std::nullopt, received, ctx.downloadsFolder + "/b.jpg"},
    };
    // With a.jpg taken, the rows that land beside the original get a 2.jpg and then a 3.jpg;
    // reordering those rows would change the names expected.
    writeFile(files + "/a.jpg", "taken");
    for (const Case& c : cases) {
        JobContext job = ctx;
        job.savingFolder = c.saving;
        EXPECT_EQ(savedOrError(job, tempResult("jpg"), c.original, ""), c.expected) << c.what;
    }
    EXPECT_EQ(entries(QFileInfo(received).absolutePath()), QStringList{"b.png"});

    // A desktop without a Downloads folder yet gets one rather than losing the result.
    QDir(ctx.downloadsFolder).removeRecursively();
    // The b.jpg of the last row went with the removed folder, so the name is free again and takes
    // no number.
    EXPECT_EQ(savedOrError(ctx, tempResult("jpg"), received, ""), ctx.downloadsFolder + "/b.jpg");
}

TEST_F(Placement, OutputFolderIsTheOnlyPlaceWhenBound)
{
    const QString original = userFile("a.png");
    JobContext recipe = ctx;
    recipe.outputFolder = root.filePath("work");
    QDir().mkpath(*recipe.outputFolder);
    EXPECT_EQ(placeResult(recipe, tempResult("jpg"), original, ""), root.filePath("work/a.jpg"));

    // The saving folder exists and could take the result, yet a bound output folder that is
    // missing makes the job fail instead of falling back. The temporary result is deleted as well.
    recipe.outputFolder = root.filePath("missing-work");
    recipe.savingFolder = root.filePath("work");
    const QString temp = tempResult("jpg");
    EXPECT_EQ(savedOrError(recipe, temp, original, ""), "error: The result couldn't be saved");
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(entries(files), QStringList{"a.png"});
    EXPECT_EQ(entries(ctx.downloadsFolder), QStringList());
}

TEST_F(Placement, NineHundredNinetyNineTakenNamesSendTheResultOn)
{
    const QString original = userFile("r.txt");
    // r.txt and r 2.txt to r 999.txt make 999 taken names, and 999 is the last number tried; the
    // result then goes to the next candidate, Downloads.
    for (int n = 2; n <= 999; ++n) writeFile(files + QStringLiteral("/r %1.txt").arg(n), "");
    EXPECT_EQ(placeResult(ctx, tempResult("txt"), original, ""), ctx.downloadsFolder + "/r.txt");
    EXPECT_FALSE(QFileInfo::exists(files + "/r 1000.txt"));
}

TEST_F(Placement, KeptOnlyWhenMoreThanThreePercentSmaller)
{
    const QString original = userFile("big.jpg", QByteArray(1000, 'o'));
    struct Case {
        int size;
        bool kept;
    };
    // Three percent of 1000 bytes is 30: a result of 970 saves exactly that, which isn't enough,
    // while 969 saves 31. An empty result is refused although it is smaller.
    for (const Case c : {Case{970, false}, Case{969, true}, Case{0, false}}) {
        const QString temp = tempResult("jpg", QByteArray(c.size, 'n'));
        try {
            const QString placed = keepIfSmaller(ctx, temp, original);
            EXPECT_TRUE(c.kept) << c.size;
            EXPECT_EQ(placed, files + "/big compressed.jpg");
            EXPECT_EQ(fileSize(placed), c.size);
        } catch (const ToolError& error) {
            EXPECT_FALSE(c.kept) << c.size;
            EXPECT_EQ(error.text(), "Already as small as it gets");
            EXPECT_FALSE(QFileInfo::exists(temp));
        }
    }
    EXPECT_EQ(fileSize(original), 1000);
}

TEST_F(Placement, TemporaryNamesAreFreshAndPrivate)
{
    const QString a = tempURL(ctx, "zip");
    const QString b = tempURL(ctx, "");
    EXPECT_TRUE(QRegularExpression("^kestrove-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.zip$")
                    .match(QFileInfo(a).fileName())
                    .hasMatch())
        << a.toStdString();
    EXPECT_EQ(QFileInfo(a).absolutePath(), ctx.temporaryFolder);
    EXPECT_FALSE(QFileInfo(b).fileName().contains(u'.'));
    // Chopping the four characters of .zip compares the bare names; otherwise the extension alone
    // would make them differ.
    EXPECT_NE(a.chopped(4), b);
    EXPECT_FALSE(QFileInfo::exists(a));
}

TEST_F(Placement, FileSizes)
{
    const QString file = userFile("five.txt", "12345");
    // The link's target is relative to its own folder. The size wanted is the 5 bytes of the file
    // it leads to, not the 8 of the path stored in the link.
    ASSERT_EQ(::symlink("five.txt", QFile::encodeName(files + "/link.txt").constData()), 0);
    EXPECT_EQ(fileSize(file), 5);
    EXPECT_EQ(fileSize(files + "/link.txt"), 5);
    EXPECT_EQ(fileSize(files + "/missing.txt"), 0);
}

// A long name still takes its suffix and number: the base is shortened at a character's end
// so that the name fits 255 bytes, and is never cut inside a letter or off its accent.
TEST_F(Placement, ALongBaseNameIsShortenedToFitTheFileSystem)
{
    // Each original fits with its .jpg (254, 254 and 253 bytes), but 250 bytes and the 15 of "
    // compressed.jpg" make 265, so the base has to shrink.
    const struct {
        const char* label;
        QString stem;
    } cases[] = {{"ascii", QString(250, u'x')},
                 {"two-byte letters", QString(125, QChar(0x015F))},
                 {"letters with an accent", QString::fromUtf8("e\xCC\x81").repeated(83)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString original = userFile(c.stem + ".jpg", "original");
        const QString first = placeResult(ctx, tempResult("jpg"), original, " compressed");
        // The number takes two more bytes: the 17 of " compressed 2.jpg" leave 238 for the base,
        // against 240 before. At three bytes for an accented letter that is 79 letters instead of
        // 80.
        const QString second = placeResult(ctx, tempResult("jpg"), original, " compressed");
        for (const QString& placed : {first, second}) {
            const QByteArray name = QFile::encodeName(QFileInfo(placed).fileName());
            EXPECT_LE(name.size(), 255);
            // The lower bound catches a base cut much shorter than it needs to be.
            EXPECT_GT(name.size(), 240);
            EXPECT_EQ(QString::fromUtf8(name).toUtf8(), name); // whole characters only
            EXPECT_TRUE(c.stem.startsWith(QFileInfo(placed).fileName().section(" compressed", 0, 0)));
        }
        EXPECT_TRUE(first.endsWith(" compressed.jpg"));
        EXPECT_TRUE(second.endsWith(" compressed 2.jpg"));
        if (c.stem.contains(QChar(0x301))) {
            EXPECT_EQ(QFileInfo(first).fileName().section(" compressed", 0, 0).back(), QChar(0x301));
        }
    }
    EXPECT_EQ(fittingName("short", " compressed.jpg"), "short compressed.jpg");
}

TEST(FileNames, SplitAtTheLastDot)
{
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;
    };
    // A dot at the very start doesn't begin an extension, so .profile stays whole while
    // .config.json splits at its second dot. A dot at the very end is dropped and gives an empty
    // extension.
    for (const Case c :
         {Case{"report.pdf", "report", "pdf"}, Case{"a.tar.gz", "a.tar", "gz"}, Case{"notes", "notes", ""},
          Case{".profile", ".profile", ""}, Case{".config.json", ".config", "json"}, Case{"odd.", "odd", ""}}) {
        const FileName parts = splitFileName(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

TEST_F(Placement, TemporaryDropsAreFilesInTheInboxEvenThroughALink)
{
    const QString received = inboxFile("x.png");
    const QString link = root.filePath("tmp-link");
    ASSERT_EQ(::symlink(QFile::encodeName(ctx.temporaryFolder).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_TRUE(isTemporaryDrop(received, ctx.temporaryFolder));
    // Either the file's path or the temporary folder may come through the link, so comparing the
    // two as text wouldn't match them.
    EXPECT_TRUE(isTemporaryDrop(link + "/kestrove-inbox/DROP/x.png", ctx.temporaryFolder));
    EXPECT_TRUE(isTemporaryDrop(received, link));
    // This folder's name merely begins with the inbox's name; a plain prefix comparison would take
    // it for the inbox.
    writeFile(ctx.temporaryFolder + "/kestrove-inboxed/y.png", "");
    EXPECT_FALSE(isTemporaryDrop(ctx.temporaryFolder + "/kestrove-inboxed/y.png", ctx.temporaryFolder));
    EXPECT_FALSE(isTemporaryDrop(userFile("z.png"), ctx.temporaryFolder));
}
