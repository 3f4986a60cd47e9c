// The shell's jobs and drops: progress and completion cards, moves and putting back, and what
// a drop hands over before its action runs.

#include "ShellFakes.h"

#include "app/DropIntake.h"
#include "support/English.h"
#include "tools/JobRunner.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrove;
using namespace kestrove::testing;
using namespace std::chrono_literals;

namespace {

using English = kestrove::testing::EnglishInterface;

using Jobs = English;

// Runs the shell's jobs and drops against fakes and reads the results back from their records. A
// job waits in shell.threads.pending until the test calls runWork or takes the work out by hand.
// What it leads to shows up as cards in shell.card.shown, copied text in shell.desktop.copied and
// service calls in shell.log. Drops go through handleDrop, which runs the action directly or first
// saves what was received into Downloads or a numbered inbox folder. Real files under shell.path()
// are used where moving, reading or deleting them is the point.
TEST_F(Jobs, ProgressGoesIntoTheBusyCardUntilAnotherCardShows)
{
    Shell shell;
    shell.dispatch->jobs().startJob({Action::Kind::compressVideo, {"/v/holiday.mov"}}, [](const JobContext& ctx) {
        ctx.progress("42 %");
        ctx.progress("43 %"); // too soon after the last: held back
        return JobResult{};
    });
    // The work is taken out of the queue and run in its three stages: work() runs the body and
    // hands its progress reports to the poster, each posted function updates the card, and
    // finish() reports the result.
    ASSERT_EQ(shell.threads.pending.size(), 1u);
    auto work = std::move(shell.threads.pending.front());
    shell.threads.pending.clear();
    QList<std::function<void()>> posted;
    auto finish = work([&](std::function<void()> f) { posted << std::move(f); });
    // Two reports were made back to back, yet just one was posted, so the throttling happens
    // before anything is posted.
    ASSERT_EQ(posted.size(), 1);
    posted[0]();
    EXPECT_EQ(shell.card.last().detail, "holiday.mov\n42 %");
    EXPECT_TRUE(shell.card.last().busy);

    // Another report meanwhile: a late progress update must not cover it.
    shell.dispatch->jobs().copyPaths({Action::Kind::copyPath, {"/x"}});
    const int cards = shell.card.shown.size();
    // Replaying the same update now must add no card, since the busy card it belongs to is no
    // longer the one showing.
    posted[0]();
    EXPECT_EQ(shell.card.shown.size(), cards);
    finish();
    // The finished job still replaces the other card, unlike its progress. The body returned an
    // empty JobResult, and a job without outputs, moves or failures reads as "Already there".
    EXPECT_EQ(shell.card.last().title, "Already there");
}

TEST_F(Jobs, CompletionRevealsPlaysAndRemembersMoves)
{
    Shell shell;
    Prefs prefs = shell.settings.prefs();
    prefs.reveal = true;
    prefs.doneSound = true;
    shell.settings.setPrefs(prefs);

    JobResult made;
    made.outputs << "/d/a.png";
    shell.dispatch->jobs().jobFinished(made,
                                       shell.request(Action::convert(ImageFormat::png), {"/s/a.heic"}, false, false));
    EXPECT_EQ(shell.log, (QStringList{"reveal /d/a.png", "sound.done"}));

    shell.log.clear();
    JobResult failedToo = made;
    failedToo.failures << "broken";
    shell.dispatch->jobs().jobFinished(
        failedToo, shell.request(Action::convert(ImageFormat::png), {"/s/a.heic", "/s/b.heic"}, true, true));
    // The failure silences the sound but not the reveal, because one output was still made.
    EXPECT_EQ(shell.log, (QStringList{"reveal /d/a.png"})) << "no done sound after a failure";
    // "d" is just the last folder of /d/a.png. The count sets one failure against the two files of
    // the request, not against the outputs.
    EXPECT_EQ(shell.card.last().detail, "Saved to d\n1 of 2 failed: broken\nSome files didn't arrive");

    shell.log.clear();
    JobResult moved;
    moved.moves = {{"/a/x", "/b/x"}};
    const int before = shell.menuChanges;
    shell.dispatch->jobs().jobFinished(moved, shell.request(Action::Kind::moveTo, {"/a/x"}, false, false));
    EXPECT_EQ(shell.log, (QStringList{"sound.done"})) << "moves alone reveal nothing";
    EXPECT_EQ(shell.dispatch->jobs().lastMoves(), moved.moves);
    EXPECT_EQ(shell.dispatch->status().menuState().movesToUndo, 1);
    // Without this notice the menu would go on showing its old undo count. How many notices arrive
    // is left open.
    EXPECT_GT(shell.menuChanges, before);
    // A job without moves leaves the last ones in place.
    shell.dispatch->jobs().jobFinished(made,
                                       shell.request(Action::convert(ImageFormat::png), {"/s/a.heic"}, false, false));
    EXPECT_EQ(shell.dispatch->jobs().lastMoves(), moved.moves);
}

TEST_F(Jobs, MovingFilesAndPuttingThemBack)
{
    // Both ways of starting the action must give the same card, although a drop can fill a card's
    // outputs where a picked file doesn't, as copying paths does.
    for (const bool dropped : {false, true}) {
        Shell shell;
        ASSERT_TRUE(QDir().mkpath(shell.path("from")) && QDir().mkpath(shell.path("to")));
        QStringList files;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            files << shell.path(QStringLiteral("from/") + name);
            ASSERT_TRUE(touch(files.last()));
        }
        // This is the fake's answer to the folder chooser. Left unset it counts as a cancelled
        // choice, and no job would start.
        shell.desktop.folder = shell.path("to");
        shell.dispatch->runAction({Action::Kind::moveTo, files, dropped, false});
        shell.threads.runWork();
        // A copy, because putBack adds a card of its own and last() would then return that one
        // instead of the card with the moves.
        const CardContent moved = shell.card.last();
        EXPECT_EQ(moved.title, "3 files moved");
        EXPECT_EQ(moved.moves.size(), 3);
        EXPECT_TRUE(moved.outputs.isEmpty()) << "moved files are never offered to the Trash";
        EXPECT_TRUE(QFile::exists(shell.path("to/b.txt")));
        EXPECT_EQ(shell.dispatch->status().menuState().movesToUndo, 3);

        // The card's Undo puts them back, and the menu then offers nothing more.
        shell.dispatch->jobs().putBack(moved.moves);
        EXPECT_EQ(shell.card.last().title, "Everything is back where it was");
        for (const QString& file : files) EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(shell.dispatch->status().menuState().movesToUndo, 0);
    }
}

TEST_F(Jobs, MenuUndoCountsWhatCouldNotGoBack)
{
    Shell shell;
    ASSERT_TRUE(QDir().mkpath(shell.path("from")) && QDir().mkpath(shell.path("to")));
    const QString a = shell.path("from/a.txt");
    const QString b = shell.path("from/b.txt");
    ASSERT_TRUE(touch(a) && touch(b));
    shell.desktop.folder = shell.path("to");
    shell.dispatch->runAction({Action::Kind::moveTo, {a, b}, false, false});
    shell.threads.runWork();
    ASSERT_TRUE(touch(a, "new")); // something else took a's old place meanwhile
    // Of the two moves b goes back and a is refused because its old path is taken, hence the 1 in
    // the title. The moved a.txt stays in the "to" folder, so neither of the two files called
    // a.txt is overwritten.
    shell.dispatch->status().runMenuCommand(MenuCommand::undoMoves);
    EXPECT_EQ(shell.card.last().title, "1 couldn't be put back");
    EXPECT_TRUE(shell.card.last().isError);
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(QFile::exists(shell.path("to/a.txt")));
    // The list is emptied even though one move failed, so the menu doesn't offer the same undo
    // again.
    EXPECT_TRUE(shell.dispatch->jobs().lastMoves().isEmpty());
}

TEST_F(Jobs, ACancelledFolderChoiceDoesNothing)
{
    Shell shell;
    // No folder is set on the fake desktop, which stands for closing the chooser without an
    // answer.
    shell.dispatch->runAction({Action::Kind::moveTo, {"/a"}, false, false});
    EXPECT_TRUE(shell.card.shown.isEmpty());
    EXPECT_TRUE(shell.threads.pending.empty());
}

TEST_F(Jobs, CopiedPathsOfADropCanBeShownInTheFolderButNeverUndone)
{
    Shell shell;
    const QStringList files{"/home/u/a.txt", "/home/u/b.txt", "/home/u/c.txt"};
    shell.dispatch->runAction({Action::Kind::copyPath, files, true, false});
    // The three paths make one clipboard entry joined by newlines, not three entries.
    EXPECT_EQ(shell.desktop.copied, QStringList{"/home/u/a.txt\n/home/u/b.txt\n/home/u/c.txt"});
    EXPECT_EQ(shell.card.last().detail, "3 files");
    // The outputs here are the user's own files, not something a job made, so undoable has to stay
    // false.
    EXPECT_EQ(shell.card.last().outputs, files);
    EXPECT_FALSE(shell.card.last().undoable);

    shell.dispatch->runAction({Action::Kind::copyPath, {files.first()}, false, false});
    // A single file is named by its full path instead of a count, and without a drop the card gets
    // no outputs.
    EXPECT_EQ(shell.card.last().detail, files.first());
    EXPECT_TRUE(shell.card.last().outputs.isEmpty());
}

TEST_F(Jobs, ReceivedFilesOfADropAreDeletedAfterTheirJob)
{
    Shell shell;
    const QString inbox = shell.path("tmp/kestrove-inbox/1");
    ASSERT_TRUE(QDir().mkpath(inbox));
    const QString received = inbox + "/a.png";
    ASSERT_TRUE(touch(received));
    // The error about one file doesn't stop the action: what did arrive is still copied.
    shell.dispatch->promisesArrived({received}, QStringLiteral("One didn't come"), Action::Kind::copyPath);
    EXPECT_EQ(shell.desktop.copied, QStringList{received});
    EXPECT_EQ(shell.card.last().title, "Path copied");

    shell.dispatch->jobs().jobFinished(JobResult{},
                                       shell.request(Action::convert(ImageFormat::jpg), {received}, true, false));
    EXPECT_FALSE(QFile::exists(received));

    // With no files at all the error itself becomes the title, and no zip job is queued for an
    // empty list.
    shell.dispatch->promisesArrived({}, QStringLiteral("The app didn't hand over the file"), Action::Kind::zip);
    EXPECT_EQ(shell.card.last().title, "The app didn't hand over the file");
    EXPECT_TRUE(shell.threads.pending.empty());
}

using Drops = English;

TEST_F(Drops, FilesRunAtOnceAndPicturesAreSavedIntoTheInboxFirst)
{
    Shell shell;
    DropContent files;
    files.value = QStringList{"/a.png", "/b.png"};
    shell.dispatch->handleDrop(files, Action::Kind::copyPath);
    EXPECT_EQ(shell.desktop.copied, QStringList{"/a.png\n/b.png"});
    // These files already have a place on disk, so no inbox folder is made for them.
    EXPECT_EQ(shell.inboxFolders, 0);

    DropContent picture;
    picture.value = RawImage{QByteArray("\x89PNG fake"), QStringLiteral("png")};
    // Downloads hasn't been pointed at a real folder yet, so this step checks just that the inbox
    // stays untouched.
    shell.dispatch->handleDrop(picture, Action::Kind::copyPath);
    EXPECT_EQ(shell.inboxFolders, 0) << "paths to copy must stay good: the picture goes to Downloads";

    shell.desktop.downloads = shell.path("Downloads");
    ASSERT_TRUE(QDir().mkpath(shell.desktop.downloads));
    shell.dispatch->handleDrop(picture, Action::Kind::copyPath);
    EXPECT_EQ(shell.desktop.copied.last(), shell.path("Downloads/image.png"));
    // The receiving card comes one before the last, since the "Path copied" card has followed it.
    EXPECT_EQ(shell.card.shown[shell.card.shown.size() - 2].title, "Receiving…");

    // A zip only reads the picture, so a temporary place will do. The job is queued but hasn't
    // run, so its source must still be there.
    shell.dispatch->handleDrop(picture, Action::Kind::zip);
    EXPECT_EQ(shell.inboxFolders, 1);
    EXPECT_EQ(shell.card.last().title, "Working…");
    EXPECT_TRUE(QFile::exists(shell.path("tmp/kestrove-inbox/1/image.png")));

    shell.inboxFails = true;
    shell.dispatch->handleDrop(picture, Action::Kind::zip);
    EXPECT_EQ(shell.card.last().title, "No room");
    EXPECT_TRUE(shell.card.last().isError);
}

// A name that is not UTF-8 ("caf\xE9.png") can't be held by a QString: a tool that reads the
// file works on a stand-in, and one about the file's place is never handed the stand-in.
TEST_F(Drops, AFileWhoseNameIsNotUtf8IsReadThroughAStandIn)
{
    QString seen;
    QByteArray seenContent;
    Shell shell([&](ShellServices& s) {
        // The engine notes the path and reads the content while the job runs, because the file is
        // gone by the time runWork returns.
        s.engines[Action::Kind::convert] = [&](const JobContext&, const QStringList& files, const Action&) {
            seen = files.first();
            QFile read(seen);
            if (read.open(QIODevice::ReadOnly)) seenContent = read.readAll();
            return seen + ".jpg";
        };
    });
    ASSERT_TRUE(QDir().mkpath(shell.path("files")));
    // Put together from bytes: a lone E9 is not valid UTF-8, and going through QString would
    // change it.
    const QByteArray original = QFile::encodeName(shell.path("files")) + "/caf\xE9.png";
    {
        FILE* file = std::fopen(original.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("picture", file);
        std::fclose(file);
    }
    QMimeData mime;
    // Percent-encoding turns the byte into %E9, while the slashes are exempt so that the path
    // keeps its parts.
    mime.setData("text/uri-list", "file://" + original.toPercentEncoding("/") + "\r\n");
    const std::optional<DropContent> content = readDropContent(mime);
    ASSERT_TRUE(content && content->files());
    // This is the name as shown to the user. No file on disk has it, which is why reading needs a
    // copy.
    const QString readable = shell.path("files") + QString::fromUtf8("/café.png");
    EXPECT_EQ(*content->files(), QStringList{readable});

    shell.dispatch->handleDrop(*content, Action::convert(ImageFormat::jpg));
    shell.threads.runWork();
    EXPECT_EQ(QFileInfo(seen).fileName(), QString::fromUtf8("café.png"));
    EXPECT_TRUE(seen.startsWith(shell.path("tmp/kestrove-inbox/"))) << seen.toStdString();
    EXPECT_EQ(seenContent, "picture");
    EXPECT_FALSE(QFile::exists(seen)) << "the stand-in goes with its job";
    struct stat info {};
    EXPECT_EQ(::stat(original.constData(), &info), 0) << "the user's file stays";

    // The path of the stand-in would be no answer: a place tool gets the name as it reads.
    shell.dispatch->handleDrop(*content, Action::Kind::copyPath);
    EXPECT_EQ(shell.desktop.copied.last(), readable);
    EXPECT_EQ(shell.inboxFolders, 1);
    // Qt never sees the name, so the temporary folder can't remove it by itself.
    ::unlink(original.constData());
}

TEST_F(Drops, PromisedFilesArriveBeforeTheActionRuns)
{
    Shell shell;
    DropContent::Promises promises;
    FilePromise promise;
    promise.fileTypes = {"image/jpeg", "image/png"};
    // Answers twice, once with a file and once with an error, to match the two promised types. The
    // write may fail unnoticed, since the action goes by the path in the answer.
    promise.receive = [](const QString& folder, const FilePromise::Answer& answer) {
        QFile f(folder + "/photo.jpg");
        if (f.open(QIODevice::WriteOnly)) f.write("jpeg");
        answer(folder + "/photo.jpg", std::nullopt);
        answer({}, QStringLiteral("The second one failed"));
    };
    promises.receivers << promise;
    DropContent content;
    content.value = promises;
    shell.dispatch->handleDrop(content, Action::Kind::copyPath);
    // The answers are taken up later through the event loop, so this card is still up when
    // handleDrop returns. The wait below runs that loop for at most 5 seconds, and the assertion
    // after it reports a timeout.
    EXPECT_EQ(shell.card.last().title, "Receiving…");
    EXPECT_EQ(shell.card.last().detail, "2 files");
    (void)QTest::qWaitFor([&] { return shell.desktop.copied.size() == 1; }, 5000);
    ASSERT_EQ(shell.desktop.copied.size(), 1);
    EXPECT_EQ(shell.desktop.copied.first(), "/home/u/Downloads/photo.jpg");
    EXPECT_EQ(shell.card.last().title, "Path copied");
}

} // namespace
