/*
 * Drives the result card as a user would, with pointer events and button clicks, and checks what
 * it shows, how long it stays and which files Undo touches. Small builders make a CardContent,
 * showCard hands it to the card, and the outcome is read back from the hide timer, the card's
 * content and its view. Where Undo or Show in Folder would reach the desktop, FakeCard mostly
 * stands in and records the calls. The CardView tests need no ResultCard: they set content on a
 * view and measure its lines, size and grabbed pixels. The placement test needs two screens and
 * runs itself again in a child process when there are fewer.
 */
#include "card/ResultCard.h"
#include "card/CardView.h"

#include "support/ChildRun.h"

#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;
using namespace std::chrono_literals;

namespace {

// The base for the other builders and most tests, which then set just the fields they are about.
CardContent message(const QString& title)
{
    CardContent content;
    content.symbol = QStringLiteral("checkmark");
    content.title = title;
    return content;
}

// The title stays "2 files" however many outputs are passed; the tests using this look at the
// outputs and the report after them.
CardContent withOutputs(const QStringList& outputs)
{
    CardContent content = message(QStringLiteral("2 files"));
    content.outputs = outputs;
    return content;
}

CardContent withMoves(const QList<Move>& moves)
{
    CardContent content = message(QStringLiteral("2 files moved"));
    content.moves = moves;
    return content;
}

// sendEvent delivers at once, so the card has already reacted when this returns. The real pointer
// does not move.
void hover(CardView& view, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QCoreApplication::sendEvent(&view, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&view, &leave);
    }
}

// A card with fakes for the file manager, the Trash and putting back, which record their calls.
struct FakeCard {
    // The callbacks set up below capture this object's address, so a FakeCard has to stay where it
    // was built.
    ResultCard card;
    QList<QStringList> revealed;
    QStringList trashed;
    // The one path trashFile refuses. A refused path is not added to trashed.
    QString failOn;
    // One entry for each signal, so the size tells how often it fired and the entry holds the
    // whole list sent.
    QList<QList<Move>> putBack;

    FakeCard()
    {
        card.revealFiles = [this](const QStringList& paths) { revealed.append(paths); };
        // Follows the contract the card relies on: false with a reason in *error when the file
        // stays, true once it is gone.
        card.trashFile = [this](const QString& path, QString* error) {
            if (path == failOn) {
                *error = QStringLiteral("The Trash is full");
                return false;
            }
            trashed.append(path);
            return true;
        };
        // Sender and receiver live in the same thread, so the signal is recorded before the click
        // that caused it returns.
        QObject::connect(&card, &ResultCard::putBack, &card,
                         [this](const QList<Move>& moves) { putBack.append(moves); });
    }
};

} // namespace

// One card shows all the cases in turn, so each showCard must also replace the timer state the
// last one left. The busy case comes last for this: the plain message before it started a 4 s
// timer, which now has to stop.
TEST(ResultCard, HidesAfterADelayThatFitsTheReport)
{
    CardContent error = message(QStringLiteral("That didn't work"));
    error.isError = true;
    CardContent errorWithOutputs = withOutputs({QStringLiteral("/tmp/a.png")});
    errorWithOutputs.isError = true;
    CardContent busy = message(QStringLiteral("Working…"));
    busy.busy = true;
    const struct {
        const char* what;
        CardContent content;
        // Empty means the card has no hide timer running at all, which differs from a delay of
        // zero.
        std::optional<std::chrono::seconds> delay;
    } cases[] = {
        {"outputs and moves",
         [] {
             // Holds both kinds of result, so 14 s shows that moves win over the 9 s that outputs
             // alone would give.
             auto c = withMoves({{"/a", "/b"}});
             c.outputs = {"/c"};
             return c;
         }(),
         14s},
        {"moves only", withMoves({{"/a", "/b"}}), 14s},
        {"outputs only", withOutputs({"/tmp/a.png"}), 9s},
        {"an error with outputs counts its results", errorWithOutputs, 9s},
        {"an error without results", error, 7s},
        {"a plain message", message(QStringLiteral("Copied")), 4s},
        {"a busy card stays", busy, std::nullopt},
    };
    ResultCard card;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cardHideDelay(c.content), c.delay);
        card.showCard(c.content);
        EXPECT_TRUE(card.isShown());
        EXPECT_EQ(card.hideTimer().isActive(), c.delay.has_value());
        if (c.delay) {
            EXPECT_EQ(card.hideTimer().intervalAsDuration(), *c.delay);
        }
    }
}

TEST(ResultCard, TheTimerHidesTheCard)
{
    ResultCard card;
    card.showCard(message(QStringLiteral("Copied")));
    card.hideTimer().start(1ms); // hurry the 4 s along
    // The timer fires only while events are processed, which qWaitFor does. The 2000 ms are an
    // upper limit; it returns as soon as the card is hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.isShown(); }, 2000));
}

TEST(ResultCard, ThePointerOnTheCardHoldsItAndLeavingGivesFourSeconds)
{
    ResultCard card;
    // Moves start at 14 s, so the 4 s read after leaving cannot be mistaken for the delay the card
    // began with, as it could with a plain message.
    card.showCard(withMoves({{"/a", "/b"}}));
    hover(card.view(), true);
    EXPECT_FALSE(card.hideTimer().isActive());
    hover(card.view(), false);
    ASSERT_TRUE(card.hideTimer().isActive());
    EXPECT_EQ(card.hideTimer().intervalAsDuration(), 4s); // not the 14 s it had

    // A busy card has no timer to hold, and leaving it must not start one, or it would vanish
    // while the work still runs.
    CardContent busy = message(QStringLiteral("Working…"));
    busy.busy = true;
    card.showCard(busy);
    hover(card.view(), true);
    hover(card.view(), false);
    EXPECT_FALSE(card.hideTimer().isActive());
}

TEST(ResultCard, UndoPutsMovesBackAndNeverTrashesThem)
{
    FakeCard fake;
    const QList<Move> moves{{"/home/u/a.pdf", "/home/u/Documents/a.pdf"}, {"/home/u/b.pdf", "/home/u/Documents/b.pdf"}};
    CardContent content = withMoves(moves);
    // The output here is the folder the files were moved into. If Undo treated it like any other
    // output, the folder would go to the Trash with both files in it.
    content.outputs = {QStringLiteral("/home/u/Documents")};
    fake.card.showCard(content);
    fake.card.view().undoButton()->click();
    // Stops the test when nothing was recorded, because the next line reads the first entry.
    ASSERT_EQ(fake.putBack.size(), 1);
    EXPECT_EQ(fake.putBack[0], moves);
    EXPECT_TRUE(fake.trashed.isEmpty());
    EXPECT_TRUE(fake.card.isShown()); // the shell shows its own report
}

TEST(ResultCard, UndoTrashesTheOutputsAndStopsAtTheFirstFailure)
{
    FakeCard fake;
    fake.card.showCard(withOutputs({"/out/a.jpg", "/out/b.jpg"}));
    fake.card.view().undoButton()->click();
    EXPECT_EQ(fake.trashed, (QStringList{"/out/a.jpg", "/out/b.jpg"}));
    EXPECT_EQ(fake.card.content().symbol, QStringLiteral("trash"));
    EXPECT_EQ(fake.card.content().title, QStringLiteral("Moved to the Trash"));
    // With the outputs gone from the report, there is nothing left for a second Undo, so its
    // button goes too.
    EXPECT_TRUE(fake.card.content().outputs.isEmpty());
    EXPECT_EQ(fake.card.hideTimer().intervalAsDuration(), 4s);
    EXPECT_FALSE(fake.card.view().undoButton()->isVisible());

    fake.trashed.clear();
    fake.failOn = QStringLiteral("/out/2.jpg");
    // The refusal falls in the middle on purpose: 1.jpg goes, 2.jpg is refused and 3.jpg is not
    // tried, which leaves one entry in trashed.
    fake.card.showCard(withOutputs({"/out/1.jpg", "/out/2.jpg", "/out/3.jpg"}));
    fake.card.view().undoButton()->click();
    EXPECT_EQ(fake.trashed, QStringList{"/out/1.jpg"});
    EXPECT_TRUE(fake.card.content().isError);
    EXPECT_EQ(fake.card.content().symbol, QStringLiteral("exclamationmark.triangle.fill"));
    // The system's own reason is in its language, not the card's: the card names the file.
    EXPECT_EQ(fake.card.content().title, QStringLiteral("2.jpg couldn't be moved to the Trash"));
}

TEST(ResultCard, OutputsThatAreTheUsersOwnFilesOfferShowInFolderButNoUndo)
{
    FakeCard fake;
    CardContent own = withOutputs({"/home/u/a.pdf"});
    own.undoable = false;
    fake.card.showCard(own);
    EXPECT_TRUE(fake.card.view().undoButton()->isHidden());
    EXPECT_FALSE(fake.card.view().revealButton()->isHidden());
    // click() also works on a hidden button that is enabled, so hiding it is not enough: the Undo
    // handling itself has to respect undoable.
    fake.card.view().undoButton()->click(); // even if it were reached
    EXPECT_TRUE(fake.trashed.isEmpty());
}

// Undo sends only what is still the result the job placed: a file made under its name since,
// an edited result and a link in its place are the user's and stay.
TEST(ResultCard, UndoTrashesOnlyWhatIsStillThePlacedResult)
{
    QTemporaryDir folder;
    // ASSERT_TRUE returns from the function it stands in, so this lambda must return void. The
    // file closes when the lambda ends, so the bytes are on disk before the next step.
    const auto write = [&](const QString& name, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(mode));
        file.write(bytes);
    };
    QStringList outputs;
    for (const char* name : {"kept.jpg", "replaced.jpg", "edited.jpg", "linked.jpg"}) {
        write(name, "placed result", QIODevice::WriteOnly);
        outputs << folder.filePath(name);
    }
    CardContent content = withOutputs(outputs);
    // Must come before the changes below, since Undo compares the files with what is recorded
    // here.
    recordIdentities(content.identities, outputs); // as the job does when it places them

    // Same name, different file: the placed one is removed and a new one written in its place.
    ASSERT_TRUE(QFile::remove(outputs[1]));
    write("replaced.jpg", "the user's own", QIODevice::WriteOnly);
    // Appending keeps the same file but lengthens it, from 13 bytes to 25.
    write("edited.jpg", " and an edit", QIODevice::Append);
    ASSERT_TRUE(QFile::remove(outputs[3]));
    // The link leads to kept.jpg, whose bytes equal those linked.jpg was placed with. A check that
    // followed the link could take it for the result, so the link itself has to count as a change.
    ASSERT_TRUE(QFile::link(outputs[0], outputs[3]));

    FakeCard fake;
    fake.card.showCard(content);
    fake.card.view().undoButton()->click();
    // Of the four outputs, three have changed, so one goes. The title then counts the files left
    // behind and the detail tells of the one that went.
    EXPECT_EQ(fake.trashed, QStringList{outputs[0]});
    EXPECT_EQ(fake.card.content().title, QStringLiteral("3 files have changed since and were left as they are"));
    EXPECT_EQ(fake.card.content().detail, QStringLiteral("Moved to the Trash"));

    fake.trashed.clear();
    // The fake leaves kept.jpg on disk, so it can be sent again. Showing the same content must
    // keep the identities it came with: recording them afresh would accept the three changed files
    // as results.
    fake.card.showCard(content);
    fake.card.view().undoButton()->click();
    EXPECT_TRUE(fake.trashed.contains(outputs[0]));
    EXPECT_EQ(fake.card.content().title, QStringLiteral("3 files have changed since and were left as they are"));

    // No identities are recorded here, so the file as it stands when shown becomes the baseline,
    // earlier edit included. Only the append after showCard counts as a change, and a single file
    // is reported by name instead of by number.
    CardContent one = withOutputs({outputs[2]});
    fake.card.showCard(one); // recorded as it is now
    write("edited.jpg", " and another", QIODevice::Append);
    fake.trashed.clear();
    fake.card.view().undoButton()->click();
    EXPECT_TRUE(fake.trashed.isEmpty());
    EXPECT_EQ(fake.card.content().title, QStringLiteral("edited.jpg has changed since and was left as it is"));
}

TEST(ResultCard, UndoOfOutputsUsesTheDesktopTrash)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A null array means the variable was not set, which is different from set but empty. The end
    // of the test uses this to restore it.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("data")));
    // Sends the desktop Trash into the temporary folder. The output lies in that folder too, on
    // the same file system, so it lands in this Trash and not in one belonging to another volume.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    const QString output = home.filePath(QStringLiteral("photo compressed.jpg"));
    {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    // A plain ResultCard, not a FakeCard, so its own trashFile runs.
    ResultCard card;
    card.showCard(withOutputs({output}));
    card.view().undoButton()->click();
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("data/Trash/files/photo compressed.jpg"))));
    EXPECT_EQ(card.content().title, QStringLiteral("Moved to the Trash"));
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

TEST(ResultCard, ShowInFolderSelectsOutputsThenMovedFilesAndHides)
{
    FakeCard fake;
    CardContent content = withOutputs({"/out/a.jpg"});
    // A moved file is shown where it is now, in /sorted, not where it came from. It shares one
    // call with the outputs, which come first.
    content.moves = {{"/in/b.jpg", "/sorted/b.jpg"}};
    fake.card.showCard(content);
    fake.card.view().revealButton()->click();
    ASSERT_EQ(fake.revealed.size(), 1);
    EXPECT_EQ(fake.revealed[0], (QStringList{"/out/a.jpg", "/sorted/b.jpg"}));
    EXPECT_FALSE(fake.card.isShown());
}

TEST(ResultCard, CloseHidesAndErrorCardsAreYellowWarnings)
{
    FakeCard fake;
    // The exception's text becomes the title unchanged. With no outputs or moves, the card gets
    // the 7 s of an error without results.
    fake.card.showErrorCard(std::runtime_error("Disk full"));
    EXPECT_EQ(fake.card.content().symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(fake.card.content().title, QStringLiteral("Disk full"));
    EXPECT_TRUE(fake.card.content().isError);
    EXPECT_EQ(fake.card.hideTimer().intervalAsDuration(), 7s);
    ASSERT_TRUE(fake.card.view().closeButton()->isVisible());
    EXPECT_EQ(fake.card.view().closeButton()->accessibleName(), QStringLiteral("Dismiss"));
    fake.card.view().closeButton()->click();
    EXPECT_FALSE(fake.card.isShown());
}

namespace {

// The colour at a point of the card as drawn.
QColor pixel(const QImage& image, QPointF at)
{
    // toPoint rounds to the nearest pixel. Positions measured on the view match the image at a
    // device pixel ratio of 1.
    return image.pixelColor(at.toPoint());
}

// Compares channel by channel, limits included, and ignores alpha. With the default tolerance a
// red of 51 matches 39 to 63.
bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// A title too long for the card's width wraps, in either language, and nothing of it is lost; a
// file's name stays on one line, cut in the middle so that its end shows.
TEST(CardView, ALongTitleWrapsAndAFileNameIsCutInTheMiddle)
{
    CardView view;
    view.setContent(message(QStringLiteral("Copied")));
    const int oneLine = view.sizeHint().height();
    for (const QString& title : {QStringLiteral("Nothing on this desktop can keep the computer awake"),
                                 QStringLiteral("Bu masaüstünde bilgisayarı uyanık tutabilecek bir şey yok"),
                                 QStringLiteral("Bu masaüstünün karanlık modu buradan değiştirilemiyor")}) {
        SCOPED_TRACE(title.toStdString());
        view.setContent(message(title));
        const QStringList lines = view.titleLines();
        ASSERT_GE(lines.size(), 2);
        // Joining the lines gives back the exact title, so no word was dropped and no ellipsis put
        // in.
        EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified().toStdString(), title.toStdString());
    }

    CardContent named = message(QStringLiteral("holiday in the mountains with the whole family, compressed.jpg"));
    named.titleIsName = true;
    view.setContent(named);
    ASSERT_EQ(view.titleLines().size(), 1);
    // 0x2026 is the ellipsis. Together with the start and end checked next, it shows the cut is in
    // the middle.
    EXPECT_TRUE(view.titleLines()[0].contains(QChar(0x2026)));
    EXPECT_TRUE(view.titleLines()[0].startsWith(QStringLiteral("holiday")));
    EXPECT_TRUE(view.titleLines()[0].endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(view.sizeHint().height(), oneLine);

    // A title longer than three lines loses its end, not its middle.
    view.setContent(message(QString(QStringLiteral("word ")).repeated(40).trimmed()));
    ASSERT_EQ(view.titleLines().size(), 3);
    EXPECT_TRUE(view.titleLines()[2].endsWith(QChar(0x2026)));
}

TEST(CardView, LaysOutTheDetailTileAndButtons)
{
    CardView view;
    CardContent content = message(QStringLiteral("Copied"));
    view.setContent(content);
    const int oneLine = view.sizeHint().height();
    EXPECT_EQ(view.sizeHint().width(), 370);
    // The view is not shown in this test, so isVisible would be false for every button.
    // isVisibleTo tells whether the button would appear if the view did.
    EXPECT_FALSE(view.revealButton()->isVisibleTo(&view));
    EXPECT_FALSE(view.undoButton()->isVisibleTo(&view));

    content.detail = QStringLiteral("one\ntwo\nthree\nfour\nfive");
    view.setContent(content);
    const QStringList lines = view.detailLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("one"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("three")));
    // The third line ends in an ellipsis to show that "four" and "five" were left out.
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    EXPECT_GT(view.sizeHint().height(), oneLine);

    // A long line wraps at the column, and still at most three lines are kept.
    content.detail = QString(QStringLiteral("word ")).repeated(80);
    view.setContent(content);
    EXPECT_EQ(view.detailLines().size(), 3);

    content.detail.clear();
    content.outputs = {QStringLiteral("/out/a.jpg")};
    view.setContent(content);
    EXPECT_TRUE(view.revealButton()->isVisibleTo(&view));
    EXPECT_EQ(view.revealButton()->text(), QStringLiteral("Show in Folder"));
    // right() is the button's last pixel column, not the one after it. If that is 100, Undo must
    // start at 111 or later, which leaves at least 10 clear pixels between the two.
    EXPECT_GT(view.undoButton()->x(), view.revealButton()->geometry().right() + 10);

    content.busy = true;
    view.setContent(content);
    EXPECT_FALSE(view.closeButton()->isVisibleTo(&view));
}

TEST(CardView, DrawsTheSwatchTheWarningAndTheBrandSymbol)
{
    CardView view;
    CardContent colour = message(QStringLiteral("#3366FF copied"));
    colour.swatch = QColor(0x33, 0x66, 0xFF);
    view.setContent(colour);
    // grab() draws the view into a pixmap without it being on screen. The point below is the
    // middle of the tile: 20 + 14 + 18 = 52 across, halfway down.
    QImage image = view.grab().toImage();
    // The tile is the swatch throughout: no symbol drawn on it.
    const QPointF tile(20 + 14 + 18, view.sizeHint().height() / 2.0);
    EXPECT_TRUE(near(pixel(image, tile), QColor(0x33, 0x66, 0xFF)));
    EXPECT_TRUE(near(pixel(image, tile + QPointF(5, 5)), QColor(0x33, 0x66, 0xFF)));
    EXPECT_TRUE(near(pixel(image, tile + QPointF(-5, -5)), QColor(0x33, 0x66, 0xFF)));

    // Counting pixels in an area makes the check independent of the symbol's exact shape. The
    // wider tolerance of 30 also takes in edges slightly blended with the background. QRect's
    // bottom and right are inclusive, hence the <= in both loops.
    const auto countNear = [](const QImage& picture, QRect area, const QColor& target) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += near(picture.pixelColor(x, y), target, 30) ? 1 : 0;
        return count;
    };
    CardContent error = message(QStringLiteral("Disk full"));
    error.symbol = QStringLiteral("exclamationmark.triangle.fill");
    error.isError = true;
    view.setContent(error);
    image = view.grab().toImage();
    // The 36 by 36 square around the tile's middle: it starts at 20 + 14 = 34, and 18 further is
    // the 52 used above.
    const QRect tileArea(34, view.sizeHint().height() / 2 - 18, 36, 36);
    EXPECT_GT(countNear(image, tileArea, QColor::fromRgbF(1.0f, 0.84f, 0.04f)), 30);

    view.setContent(message(QStringLiteral("Done")));
    image = view.grab().toImage();
    // This colour is about (255, 107, 82) and the warning yellow about (255, 214, 10). They lie
    // further apart than the tolerance reaches, so no pixel can count for both.
    EXPECT_GT(countNear(image, tileArea, QColor::fromRgbF(1, 0.42f, 0.32f)), 12);
    // The same view drew the warning just before, so this also shows that new content leaves
    // nothing of the old symbol.
    EXPECT_EQ(countNear(image, tileArea, QColor::fromRgbF(1.0f, 0.84f, 0.04f)), 0);
}

TEST(ResultCard, SitsAtTheBottomRightOfTheScreenUnderThePointer)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        QTemporaryDir folder;
        // The second screen is offset and larger, so the corners differ in both directions: the
        // first ends at 1279, 799 and the second at 3199, 1179. A card placed on the wrong screen
        // cannot pass by chance.
        const auto child = childrun::runWithScreens({QRect(0, 0, 1280, 800), QRect(1280, 100, 1920, 1080)}, folder);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        // A test program also exits with 0 when its filter matches nothing, so the output has to
        // say that one test really ran.
        EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
        return;
    }
    ResultCard card;
    for (QScreen* screen : screens) {
        // The pointer has to move before showCard, as the card is expected to follow it each time
        // it is shown.
        QCursor::setPos(screen->geometry().center());
        card.showCard(message(QStringLiteral("Copied")));
        const QRect frame = card.view().geometry();
        // The available area leaves out panels and docks, so the card is expected beside them and
        // not underneath.
        const QRect area = screen->availableGeometry();
        EXPECT_EQ(frame.right(), area.right()) << screen->name().toStdString();
        EXPECT_EQ(frame.bottom(), area.bottom()) << screen->name().toStdString();
    }
    // Off every screen: the main screen.
    QCursor::setPos(-5000, -5000);
    card.showCard(message(QStringLiteral("Copied")));
    EXPECT_EQ(card.view().geometry().right(), QGuiApplication::primaryScreen()->availableGeometry().right());
}
