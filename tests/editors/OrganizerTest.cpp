/*
 * Checks how the loose files of a folder are sorted into group folders and put back again.
 * `classify` picks a group from a name, `makePlan` lists a folder's files by group, and `organize`
 * moves the chosen groups of such a plan. The plan is a snapshot, so `organize` has to cope with
 * files that changed after it was made. Its result carries the moves, the failures and the folders
 * it created, and `reverseMoves` needs the first and the last of these to undo the run. Group
 * folder names follow the interface language, which the fixture therefore fixes for each test.
 */
#include "editors/Organizer.h"

#include "core/Texts.h"
#include "support/ToolsFixture.h"
#include "tools/FileOperations.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace kestrove;
using namespace kestrove::test;
using Organizer::Group;

namespace {

// Turns the Turkish interface off for the length of a test, because the expected paths hold
// English folder names such as Images and PDFs.
class OrganizerTest : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Must be read before the next line changes it, or the setting found at the start could
        // not be restored.
        turkish_ = turkishUI();
        setTurkishUI(false);
    }
    void TearDown() override { setTurkishUI(turkish_); }

    // Keeps the order of the paths, so comparing its result checks the sorting as well as the
    // names.
    QStringList namesOf(const QStringList& paths)
    {
        QStringList names;
        for (const QString& path : paths) names << QFileInfo(path).fileName();
        return names;
    }

private:
    bool turkish_ = false;
};

} // namespace

TEST_F(OrganizerTest, ClassifiesByNameAlone)
{
    // Here each ü and ö is a plain letter followed by the combining mark U+0308. It reads the same
    // as the composed name in the table but differs from it character by character, so a match
    // needs both brought to one form.
    const QString nfd = QString::fromUtf16(u"Ekran Go\u0308ru\u0308ntu\u0308su\u0308 2024.png");
    struct Case {
        QString name;
        // No value means the file belongs to no group.
        std::optional<Group> group;
    };
    // Upper and lower case make no difference, as in holiday.HEIC. The last suffix counts, so
    // movie.mp4.crdownload is an unfinished download with no group and not a video.
    const Case cases[] = {
        {QStringLiteral("Screen Shot 2020-01-01 at 10.00.00.png"), Group::screenshots},
        {QStringLiteral("CleanShot 2024.png"), Group::screenshots},
        {QStringLiteral("screenshot from 2024.jpg"), Group::screenshots},
        {QString::fromUtf16(u"Ekran görüntüsü 2024.png"), Group::screenshots},
        {nfd, Group::screenshots},
        {QStringLiteral("Screenshot 2024-05-01.pdf"), Group::pdfs}, // the prefixes are for pictures only
        {QStringLiteral("holiday.HEIC"), Group::images},
        {QStringLiteral("clip.mp4"), Group::videos},
        {QStringLiteral("song.flac"), Group::audio},
        {QStringLiteral("bundle.zip"), Group::archives},
        {QStringLiteral("backup.tar.gz"), Group::archives},
        {QStringLiteral("logs.tar.zst"), Group::archives},
        {QStringLiteral("data.7z"), Group::archives},
        {QStringLiteral("letter.odt"), Group::documents}, // a zip inside, a document to its reader
        {QStringLiteral("table.xlsx"), Group::documents},
        {QStringLiteral("slides.odp"), Group::documents},
        {QStringLiteral("book.epub"), Group::documents},
        {QStringLiteral("notes.txt"), Group::documents},
        {QStringLiteral("data.csv"), Group::documents},
        {QStringLiteral("image.iso"), Group::installers},
        {QStringLiteral("tool.deb"), Group::installers},
        {QStringLiteral("Editor.AppImage"), Group::installers},
        {QStringLiteral("setup.run"), Group::installers},
        {QStringLiteral("movie.mp4.crdownload"), std::nullopt},
        {QStringLiteral("installer.part"), std::nullopt},
        {QStringLiteral("README"), std::nullopt},
        {QStringLiteral(".hidden"), std::nullopt},
        {QStringLiteral("blob.qqqzzz"), std::nullopt},
    };
    // None of these files is created, so the answers can't come from looking at contents.
    for (const Case& c : cases) EXPECT_EQ(Organizer::classify(files + u'/' + c.name), c.group) << c.name.toStdString();
}

TEST_F(OrganizerTest, PlansPlainFilesByGroupInCodePointOrder)
{
    // Five of these seven belong in the plan. The hidden file and README have no group.
    for (const char* name : {"alpha.png", "Zeta.png", "file10.txt", "file9.txt", "b.pdf", ".DS_Store", "README"})
        userFile(QString::fromUtf8(name));
    // A folder, a file inside a subfolder and a symbolic link must all stay out of the plan,
    // although two of them end in .png.
    QDir(files).mkdir(QStringLiteral("Images"));
    userFile(QStringLiteral("Sub/inside.png"));
    QFile::link(files + QStringLiteral("/alpha.png"), files + QStringLiteral("/link.png"));

    const Organizer::Plan plan = Organizer::makePlan(files);
    // Groups without files get no entry, so there are three entries and not one for each group.
    ASSERT_EQ(plan.size(), 3);
    EXPECT_EQ(plan[0].group, Group::images);
    // Z is U+005A and a is U+0061, so Zeta comes first. In the same way file10 comes before file9
    // below, since 1 sorts before 9 and the digits are not read as a number.
    EXPECT_EQ(namesOf(plan[0].files), (QStringList{"Zeta.png", "alpha.png"}));
    EXPECT_EQ(plan[1].group, Group::pdfs);
    EXPECT_EQ(plan[2].group, Group::documents);
    EXPECT_EQ(namesOf(plan[2].files), (QStringList{"file10.txt", "file9.txt"}));

    QDir(files).mkdir(QStringLiteral("empty"));
    EXPECT_TRUE(Organizer::makePlan(files + QStringLiteral("/empty")).isEmpty());
}

TEST_F(OrganizerTest, AFolderThatCanNotBeListedThrows)
{
    // Throwing tells a folder that can't be read from one with nothing to sort, which gives an
    // empty plan.
    EXPECT_THROW(Organizer::makePlan(root.filePath("missing")), std::exception);
    const QString plain = userFile(QStringLiteral("plain.txt"));
    EXPECT_THROW(Organizer::makePlan(plain), std::exception);
}

TEST_F(OrganizerTest, OrganizesChosenGroupsAndUndoPutsEverythingBack)
{
    const QString a = userFile(QStringLiteral("a.png"), "new picture");
    const QString doc = userFile(QStringLiteral("doc.pdf"));
    const QString song = userFile(QStringLiteral("song.mp3"));
    // A group folder the user already has, holding a file of the same name.
    userFile(QStringLiteral("Images/a.png"), "older picture");

    // The plan also holds the song under audio; the set of groups is what leaves it out.
    const JobResult result = Organizer::organize(files, Organizer::makePlan(files), {Group::images, Group::pdfs});
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(u'\n').toStdString();
    ASSERT_EQ(result.moves.size(), 2);
    // Moves follow the plan's order, images before PDFs. The name a.png is taken in Images, so the
    // newcomer gets a 2 and the older file keeps its contents.
    EXPECT_EQ(result.moves[0].to, files + QStringLiteral("/Images/a 2.png"));
    EXPECT_EQ(result.moves[1].to, files + QStringLiteral("/PDFs/doc.pdf"));
    EXPECT_EQ(readFile(files + QStringLiteral("/Images/a.png")), "older picture");
    EXPECT_TRUE(QFile::exists(song)) << "a group left off stays where it is";
    // Images existed before the run and must not be listed, since undo removes the folders named
    // here.
    EXPECT_EQ(result.createdFolders, QStringList{files + QStringLiteral("/PDFs")});

    EXPECT_EQ(reverseMoves(result.moves, result.createdFolders), 0);
    EXPECT_EQ(readFile(a), "new picture");
    EXPECT_TRUE(QFile::exists(doc));
    EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/PDFs"))) << "the folder the run made is gone";
    EXPECT_TRUE(QFileInfo(files + QStringLiteral("/Images")).isDir()) << "the user's own folder stays";
}

TEST_F(OrganizerTest, TurkishGroupFoldersAndAFileInTheWayOfAGroupFolder)
{
    userFile(QStringLiteral("a.png"));
    userFile(QStringLiteral("b.pdf"));
    userFile(QStringLiteral("c.mp4"));
    userFile(QStringLiteral("PDFs"), "a plain file where the folder would go");

    // Images go first and succeed. The plain file named PDFs then blocks the second folder, which
    // ends the run, so the video is not moved either.
    JobResult result =
        Organizer::organize(files, Organizer::makePlan(files), {Group::images, Group::pdfs, Group::videos});
    EXPECT_EQ(result.moves.size(), 1) << "the run ends at the folder it can't make";
    EXPECT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("/c.mp4")));

    // The folder name is looked up when a run starts, so a change of language applies to the next
    // one.
    setTurkishUI(true);
    result = Organizer::organize(files, Organizer::makePlan(files), {Group::videos});
    ASSERT_EQ(result.moves.size(), 1);
    EXPECT_EQ(result.moves[0].to, files + QStringLiteral("/Videolar/c.mp4"));
}

// The run moves what the window showed: a file that came later stays, and a planned file that
// is gone or was replaced is named in a failure of its own.
TEST_F(OrganizerTest, MovesThePlanItWasShownAndNamesWhatChangedSince)
{
    const QString kept = userFile(QStringLiteral("a.png"), "picture");
    const QString gone = userFile(QStringLiteral("b.png"));
    const QString linked = userFile(QStringLiteral("c.png"));
    const QString folded = userFile(QStringLiteral("d.png"));
    // Everything below happens after this snapshot: one file is added, one removed, one replaced
    // by a link and one by a folder.
    const Organizer::Plan plan = Organizer::makePlan(files);

    userFile(QStringLiteral("later.png"));
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(QFile::remove(linked));
    ASSERT_TRUE(QFile::link(userFile(QStringLiteral("elsewhere/secret.png")), linked));
    ASSERT_TRUE(QFile::remove(folded));
    ASSERT_TRUE(QDir().mkdir(folded));

    // Unlike a folder that can't be made, a file that can't be moved does not stop the run: a.png
    // still arrives, and the other three each get a message in plan order.
    const JobResult result = Organizer::organize(files, plan, {Group::images});
    const QString images = files + QStringLiteral("/Images");
    EXPECT_EQ(result.moves, (QList<Move>{{kept, images + QStringLiteral("/a.png")}}));
    EXPECT_EQ(result.failures, (QStringList{"b.png is gone", "c.png changed and was left in place",
                                            "d.png changed and was left in place"}));
    EXPECT_EQ(entries(images), QStringList{"a.png"});
    EXPECT_TRUE(QFile::exists(files + QStringLiteral("/later.png")));
    // The link is left where it was and is not followed to the picture it points to.
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(OrganizerTest, AFileGoneOrReplacedSinceTheScanFailsAloneAndNothingIsOverwritten)
{
    const QString folder = files + QStringLiteral("/Images");
    // `moveIntoGroup` is given a folder that already exists.
    QDir().mkpath(folder);
    EXPECT_THROW(Organizer::moveIntoGroup(files + QStringLiteral("/gone.png"), folder), std::exception);

    const QString target = userFile(QStringLiteral("elsewhere/secret.png"), "not to be moved");
    QFile::link(target, files + QStringLiteral("/now-a-link.png"));
    // A link is refused even though its name would fit the group, and the checks below make sure
    // that neither it nor its target landed in the folder.
    EXPECT_THROW(Organizer::moveIntoGroup(files + QStringLiteral("/now-a-link.png"), folder), std::exception);
    EXPECT_TRUE(QFileInfo(files + QStringLiteral("/now-a-link.png")).isSymLink());
    EXPECT_TRUE(entries(folder).isEmpty());

    const QString plain = userFile(QStringLiteral("x.png"), "mine");
    userFile(QStringLiteral("Images/x.png"), "already there");
    const std::optional<Move> moved = Organizer::moveIntoGroup(plain, folder);
    // The result may be empty, so it has to be checked before it is read.
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->to, folder + QStringLiteral("/x 2.png"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/x.png")), "already there");
}
