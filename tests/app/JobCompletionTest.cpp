/*
 * Checks the cards that tell a user how a job is going and how it ended, and the deletion of
 * received files once they are done with. Small builders make job results and expected cards, and
 * a table sends each result through resultContent and compares the whole card. The other card
 * functions are called directly. The cleaning test works on real files and links in a temporary
 * folder, since its outcome depends on how paths resolve.
 */
#include "app/JobCompletion.h"
#include "core/Texts.h"
#include "support/English.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

using JobCompletion = kestrove::testing::EnglishInterface;

// One row of the table. The fields from result to savingFolder are the arguments of resultContent
// in its own order, and what labels the row in a failure message. An empty savingFolder means none
// was given.
struct ContentCase {
    const char* what;
    JobResult result;
    Action action;
    bool dropped;
    std::optional<QString> savingFolder;
    CardContent expected;
};

// Arguments left out stay empty, so a row that names no detail, outputs or moves also expects the
// card to have none. The busy flag is not set here and keeps the default of CardContent.
CardContent card(QString symbol, QString title, QString detail = {}, QStringList outputs = {}, QList<Move> moves = {},
                 bool isError = false)
{
    CardContent content;
    content.symbol = std::move(symbol);
    content.title = std::move(title);
    content.detail = std::move(detail);
    content.outputs = std::move(outputs);
    content.moves = std::move(moves);
    content.isError = isError;
    return content;
}

// A card whose title is a file's name (cut in the middle, never wrapped).
CardContent named(CardContent content)
{
    content.titleIsName = true;
    return content;
}

// before and after are sizes in bytes. Rows that leave them at 0 expect no size text in the
// detail.
JobResult result(QStringList outputs, QStringList failures = {}, qint64 before = 0, qint64 after = 0)
{
    JobResult r;
    r.outputs = std::move(outputs);
    r.failures = std::move(failures);
    r.before = before;
    r.after = after;
    return r;
}

// Fills moves and leaves outputs empty, the opposite of result(). before is there for the
// uninstall row, which shows one size and has no size afterwards.
JobResult moved(QList<Move> moves, QStringList failures = {}, qint64 before = 0)
{
    JobResult r;
    r.moves = std::move(moves);
    r.failures = std::move(failures);
    r.before = before;
    return r;
}

// Used with dropped both false and true, and both rows expect the same card with all three moves
// in it.
const QList<Move> threeMoves{{"/a/x.txt", "/b/x.txt"}, {"/a/y.txt", "/b/y.txt"}, {"/a/z.txt", "/b/z.txt"}};

TEST_F(JobCompletion, ResultContentFollowsItsRulesInOrder)
{
    // Holds outputs, a failure, moves and a note at once. If the note did not win over the rest,
    // the row would get another title, a detail or a list of moves.
    JobResult noted = result({"/d/out.png"}, {"broken"});
    noted.moves = threeMoves;
    noted.note = QStringLiteral("Picture copied");

    // A failure count is taken out of successes plus failures: one move and one failure give "1 of
    // 2 failed". With no success at all the first failure becomes the title, the card is an error
    // and "second" is not shown. Sizes step by 1000, not 1024, so 1000 is "1 KB" while 999 is
    // still "999 bytes". A single result is titled by its file name, which named() marks, and
    // several by their count. Where a place is told, it is the folder's last part, as "Results"
    // for /r/Results.
    const std::vector<ContentCase> cases{
        {"a note hides everything else", noted, Action::Kind::shareSafely, true, std::nullopt,
         card("checkmark", "Picture copied")},
        {"three moves from click mode keep their moves", moved(threeMoves), Action::Kind::moveTo, false, std::nullopt,
         card("checkmark", "3 files moved", {}, {}, threeMoves)},
        {"moves from a drop are put back too, never trashed", moved(threeMoves), Action::Kind::moveTo, true,
         std::nullopt, card("checkmark", "3 files moved", {}, {}, threeMoves)},
        {"one move is named by where it went", moved({{"/a/x.txt", "/b/x 2.txt"}}), Action::Kind::moveTo, false,
         std::nullopt, named(card("checkmark", "x 2.txt", {}, {}, {{"/a/x.txt", "/b/x 2.txt"}}))},
        {"moves with a failure", moved({{"/a/x.txt", "/b/x.txt"}}, {"y.txt couldn't be moved"}), Action::Kind::moveTo,
         false, std::nullopt,
         named(card("checkmark", "x.txt", "1 of 2 failed: y.txt couldn't be moved", {}, {{"/a/x.txt", "/b/x.txt"}}))},
        {"uninstall names the app and its size", moved({{"/opt/Tool.app", "/t/Tool.app"}}, {}, 5'300'000),
         Action::Kind::uninstall, false, std::nullopt,
         named(card("trash", "Tool", "5.3 MB moved to the Trash", {}, {{"/opt/Tool.app", "/t/Tool.app"}}))},
        {"compressing shows the sizes", result({"/d/p compressed.jpg"}, {}, 2'400'000, 600'000),
         Action::compressImage(ImageQuality::medium), false, std::nullopt,
         named(card("checkmark", "p compressed.jpg", "2.4 MB → 600 KB", {"/d/p compressed.jpg"}))},
        {"a drop says where the result went", result({"/home/u/Downloads/p compressed.jpg"}, {}, 2'400'000, 600'000),
         Action::compressImage(ImageQuality::medium), true, std::nullopt,
         named(card("checkmark", "p compressed.jpg", "2.4 MB → 600 KB\nSaved to Downloads",
                    {"/home/u/Downloads/p compressed.jpg"}))},
        {"so does a saving folder", result({"/r/Results/a.png", "/r/Results/b.png"}), Action::convert(ImageFormat::png),
         false, QStringLiteral("/r/Results"),
         card("checkmark", "2 files", "Saved to Results", {"/r/Results/a.png", "/r/Results/b.png"})},
        {"one of two failed", result({"/d/a.png"}, {"This file can't be read"}), Action::convert(ImageFormat::png),
         false, std::nullopt,
         named(card("checkmark", "a.png", "1 of 2 failed: This file can't be read", {"/d/a.png"}))},
        {"a GIF says how much it holds", result({"/d/clip.gif"}), Action::Kind::gif, false, std::nullopt,
         named(card("checkmark", "clip.gif", "First 15 seconds", {"/d/clip.gif"}))},
        {"recipes show sizes", result({"/d/a web.jpg"}, {}, 1000, 999), Action::recipe(QUuid()), false, std::nullopt,
         named(card("checkmark", "a web.jpg", "1 KB → 999 bytes", {"/d/a web.jpg"}))},
        {"failures alone are an error", result({}, {"first", "second"}), Action::Kind::mergePDF, false, std::nullopt,
         card("exclamationmark.triangle.fill", "first", {}, {}, {}, true)},
        {"nothing at all", JobResult{}, Action::Kind::organize, false, std::nullopt,
         card("checkmark", "Already there")},
    };
    for (const ContentCase& c : cases) {
        EXPECT_EQ(resultContent(c.result, c.action, c.dropped, c.savingFolder), c.expected) << c.what;
    }
}

TEST_F(JobCompletion, BusyCardsNameTheFileOrCountThem)
{
    // A single path is shown by its file name without the folder. Two or more are counted, and so
    // is an empty list, which gives "0 files".
    CardContent one = workingCard({"/x/holiday.jpg"});
    EXPECT_EQ(one.title, "Working…");
    EXPECT_EQ(one.detail, "holiday.jpg");
    EXPECT_TRUE(one.busy);
    EXPECT_TRUE(one.symbol.isEmpty());
    EXPECT_EQ(workingCard({"/a", "/b"}).detail, "2 files");
    EXPECT_EQ(workingCard({}).detail, "0 files");

    // receivingCard is given a count and no paths, so for one file it has no name to show and
    // leaves the detail empty.
    EXPECT_EQ(receivingCard(1).title, "Receiving…");
    EXPECT_TRUE(receivingCard(1).detail.isEmpty());
    EXPECT_EQ(receivingCard(4).detail, "4 files");
    EXPECT_TRUE(receivingCard(4).busy);

    // Comes last because the checks above expect English. The text is chosen when the card is
    // made, so the next call already counts in Turkish.
    setTurkishUI(true);
    EXPECT_EQ(workingCard({"/a", "/b", "/c"}).detail, "3 dosya");
}

TEST_F(JobCompletion, PartialDropAndPutBackCards)
{
    // The remark goes on a new line below a detail that is already there. The bare card below
    // shows that an empty detail gets no leading line break.
    CardContent content = card("checkmark", "a.png", "Saved to Downloads");
    notePartialDrop(content);
    EXPECT_EQ(content.detail, "Saved to Downloads\nSome files didn't arrive");
    CardContent bare = card("checkmark", "a.png");
    notePartialDrop(bare);
    EXPECT_EQ(bare.detail, "Some files didn't arrive");

    // The argument is the number of files that could not be put back: 0 gives the plain card, 2 an
    // error card with that number in its title.
    EXPECT_EQ(putBackCard(0), card("arrow.uturn.backward", "Everything is back where it was"));
    EXPECT_EQ(putBackCard(2), card("exclamationmark.triangle.fill", "2 couldn't be put back", {}, {}, {}, true));
}

TEST_F(JobCompletion, CleanInboxDeletesOnlyReceivedFiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString temp = root.filePath("tmp");
    const QString drop = temp + "/kestrove-inbox/1234";
    ASSERT_TRUE(QDir().mkpath(drop));
    ASSERT_TRUE(QDir().mkpath(root.filePath("home")));
    // Creates an empty file and tells whether that worked. The file is closed when f goes out of
    // scope.
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    const QString received = drop + "/photo.png";
    const QString own = root.filePath("home/photo.png");
    // A look-alike beside the inbox, and a link inside it to a file of the user's.
    const QString lookalike = temp + "/kestrove-inbox-old.png";
    const QString link = drop + "/link.png";
    // The files must exist first, or the check that the received one is gone would pass without
    // any cleaning.
    ASSERT_TRUE(touch(received) && touch(own) && touch(lookalike));
    ASSERT_TRUE(QFile::link(own, link));
    // The temporary folder reached through a link still counts.
    const QString tempLink = root.filePath("tmplink");
    ASSERT_TRUE(QFile::link(temp, tempLink));

    // Four paths, of which one may be deleted. The received photo is named through tempLink while
    // the folder is given by its real path, so they match only once links are resolved. The user's
    // own photo lies outside the folder, the look-alike shares just the beginning of the inbox's
    // name, and the link lies in the inbox but leads to the user's photo, which must survive.
    cleanInbox({tempLink + "/kestrove-inbox/1234/photo.png", own, lookalike, link}, temp);
    EXPECT_FALSE(QFile::exists(received));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(lookalike));
    EXPECT_TRUE(QDir(drop).exists()) << "the drop folder stays until the next launch";
}

} // namespace
