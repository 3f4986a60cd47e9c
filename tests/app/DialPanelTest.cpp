/*
 * Exercises the dial's window with real widgets: where it opens, what the pointer or a drag
 * chooses, how it fades and reopens, and how other windows make room for it. openDial() fills the
 * model and places the panel; trackPointer() or drag events then move the selection, which
 * chosenAction() and the dropped signal turn into an action. closeDial() only starts the fade, so
 * tests must run the event loop before they expect the window hidden. The panel reads its settings
 * through a callback, so a test can change them under an open dial.
 */
#include "app/DialPanel.h"
#include "app/DropView.h"
#include "core/FileDials.h"
#include "dial/DialGeometry.h"
#include "dial/DialView.h"
#include "platform/sound/Sounds.h"

#include "support/ChildRun.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Counts the plays and ignores which sound is asked for and its second argument.
struct CountingSounds final : platform::Sounds {
    int played = 0;
    void play(platform::Sound, double) override { ++played; }
};

// A panel on the settings a test gives, with a fake sound player.
struct Panel {
    DialPanel panel;
    Prefs settings;
    CountingSounds sounds;
    Panel()
    {
        settings.hoverSound = HoverSound::tick;
        // The callback holds this object's address and returns the settings as they are at the
        // time of the call, so a Panel must stay where it was built.
        panel.prefs = [this] { return settings; };
        panel.sounds = &sounds;
    }
    // Half the size is added by hand because QRect::center() lies a pixel up and left for an even
    // size: 229 instead of 230 for a side of 460.
    QPoint centre() const { return panel.geometry().topLeft() + QPoint(panel.width() / 2, panel.height() / 2); }
    // The pointer at an unscaled offset from the dial's centre.
    void point(double x, double y)
    {
        // Scaled by the size setting, so the same offset meets the same slice at every dial size,
        // then rounded to whole pixels on the screen.
        panel.trackPointer(centre() + QPoint(int(std::lround(x * settings.size)), int(std::lround(y * settings.size))));
    }
};

// The first slice with this kind of action, or -1 when the dial has none. The settings may
// rearrange a dial, so tests look the slice up instead of fixing its index.
int indexOfSlice(const Dial& dial, Action::Kind kind)
{
    for (int i = 0; i < dial.slices.size(); ++i)
        if (dial.slices[i].action.kind() == kind) return i;
    return -1;
}

} // namespace

TEST(DialPanel, ChoosesNothingUntilArmedAndNothingForMore)
{
    Panel p;
    const Dial quick = makeQuickDial(false, false);
    p.panel.openDial(quick, QPoint(400, 400));
    // The model holds the dial as the settings arrange it, not the one passed in.
    EXPECT_EQ(p.panel.model().dial(), arranged(quick, p.settings));
    EXPECT_TRUE(p.panel.tracking());

    // Keys let go before the pointer moved more than 6 points: nothing runs.
    p.panel.trackPointer(QPoint(404, 404));
    // Four pixels each way is a distance of about 5.7, just under the limit of 6.
    EXPECT_FALSE(p.panel.armed());
    EXPECT_EQ(p.panel.chosenAction(), std::nullopt);

    p.point(0, -100); // slice 0: keep awake
    EXPECT_TRUE(p.panel.armed());
    ASSERT_TRUE(p.panel.chosenAction());
    EXPECT_EQ(p.panel.chosenAction()->kind(), Action::Kind::awake);

    const int more = indexOfSlice(p.panel.model().dial(), Action::Kind::more);
    ASSERT_GE(more, 0);
    // Slice i is centred at i * step clockwise from the top, so its offset at radius r is (r *
    // sin, -r * cos).
    const double step = 2 * M_PI / p.panel.model().dial().slices.size();
    p.point(100 * std::sin(more * step), -100 * std::cos(more * step));
    // "More" can be selected, yet it has no action to run; its chips, further out, do have one.
    EXPECT_EQ(p.panel.model().selection()->slice, more);
    EXPECT_EQ(p.panel.chosenAction(), std::nullopt);

    p.point(170 * std::sin(more * step), -170 * std::cos(more * step)); // out on one of its chips
    ASSERT_TRUE(p.panel.model().selection()->option);
    ASSERT_TRUE(p.panel.chosenAction());
    EXPECT_NE(p.panel.chosenAction()->kind(), Action::Kind::more);

    // Inside the hub nothing is selected, so going back to the centre is the way to choose nothing
    // after all.
    p.point(0, -10); // the hub
    EXPECT_EQ(p.panel.chosenAction(), std::nullopt);
}

TEST(DialPanel, SoundsOncePerNewSliceAndNotWhenLeavingThem)
{
    Panel p;
    p.panel.openDial(makeQuickDial(false, false), QPoint(400, 400));
    p.point(0, -100);
    p.point(3, -104); // the same slice
    EXPECT_EQ(p.sounds.played, 1);
    p.point(100, 0);
    // The second sound belongs to the slice on the right; going back to the hub next clears the
    // selection and is silent.
    EXPECT_EQ(p.sounds.played, 2);
    p.point(0, 0);
    EXPECT_EQ(p.sounds.played, 2);
    // The setting is read at each new slice, so switching it off silences a dial that is already
    // open.
    p.settings.hoverSound = HoverSound::off;
    p.point(0, -100);
    EXPECT_EQ(p.sounds.played, 2);
}

TEST(DialPanel, ReopeningWhileFadingKeepsThePanel)
{
    Panel p;
    p.panel.openDial(makeQuickDial(false, false), QPoint(400, 400));
    // The dial counts as visible only after the event loop has had a turn.
    QTest::qWait(10);
    EXPECT_TRUE(p.panel.model().visible());
    p.panel.closeDial();
    EXPECT_FALSE(p.panel.model().visible());
    EXPECT_FALSE(p.panel.tracking());
    p.panel.openDial(makeFileDial(FileKind::pdf, 2), QPoint(300, 300));
    // Gives a hide left over from the first close time to fire; if reopening didn't cancel it, the
    // panel would vanish under the new dial.
    QTest::qWait(300);
    EXPECT_TRUE(p.panel.isVisible());
    EXPECT_TRUE(p.panel.model().visible());
    EXPECT_EQ(p.panel.model().dial().key, QStringLiteral("pdf"));

    p.panel.closeDial();
    EXPECT_TRUE(p.panel.isVisible()); // still fading
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.panel.isVisible(); }, 1000));
    EXPECT_EQ(p.panel.model().dial().key, QStringLiteral("pdf")); // kept until the next open
}

TEST(DialPanel, KeepsTheChipsOnEveryScreenWithItsOverhang)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The check needs two screens. With fewer, it is handed to a child process that has two side
    // by side, and this process judges the child's result.
    if (screens.size() < 2) {
        QTemporaryDir folder;
        const auto child = childrun::runWithScreens({QRect(0, 0, 1280, 800), QRect(1280, 0, 1000, 700)}, folder);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        // The exit code isn't enough: GoogleTest also returns 0 when no test matched, so the
        // output must say that one passed.
        EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
        return;
    }
    Panel p;
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        for (const double size : {1.0, 1.4}) {
            p.settings.size = size;
            // The panel's side is 460 and its allowed overhang 31, both times the size: 644 and
            // 43.4 at 1.4. For a screen starting at 0 and 1280 wide, the left edge then stops at
            // -43 and, on the far side, at 1280 - 644 + 43.4, rounded to 679.
            const int side = int(std::lround(460 * size));
            const double m = 31 * size;
            p.panel.openDial(makeQuickDial(false, false), area.topLeft() + QPoint(2, 2));
            EXPECT_EQ(p.panel.width(), side);
            EXPECT_EQ(p.panel.x(), int(std::lround(area.x() - m)));
            EXPECT_EQ(p.panel.y(), int(std::lround(area.y() - m)));
            p.panel.openDial(makeQuickDial(false, false), area.bottomRight());
            EXPECT_EQ(p.panel.x(), int(std::lround(area.x() + area.width() - side + m)));
            EXPECT_EQ(p.panel.y(), int(std::lround(area.y() + area.height() - side + m)));
            p.panel.openDial(makeQuickDial(false, false), area.center());
            // Away from the edges the panel isn't shifted. Both sides take the centre of a
            // rectangle of the same size, so QRect's rounding cancels out.
            EXPECT_EQ(p.panel.geometry().center(),
                      QRect(area.center() - QPoint(side / 2, side / 2), QSize(side, side)).center());
        }
    }
}

TEST(DropView, OffersCopyThenLinkAndNeverMove)
{
    // Copy wins where the source allows it, link comes next, and a source that allows nothing but
    // a move is refused. With no slice chosen even an allowed copy is refused.
    const struct {
        Qt::DropActions allowed;
        bool chosen;
        std::optional<Qt::DropAction> operation;
    } cases[] = {
        {Qt::CopyAction | Qt::MoveAction, true, Qt::CopyAction},
        {Qt::LinkAction | Qt::MoveAction, true, Qt::LinkAction},
        {Qt::MoveAction, true, std::nullopt},
        {Qt::CopyAction, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dropOperation(c.allowed, c.chosen), c.operation);
}

namespace {

// Sends one drag step to the drop view at an unscaled offset from the dial's centre; answers
// whether it was taken and with what action.
template <typename Event>
std::pair<bool, Qt::DropAction> dragAt(Panel& p, const QMimeData& data, QPointF offset, Qt::DropActions allowed)
{
    // Drag events carry positions local to the view, unlike trackPointer(), which takes screen
    // positions; so the offset is added to the middle of the panel, not to its place on the
    // screen.
    const QPointF local = QPointF(p.panel.width() / 2.0, p.panel.height() / 2.0) + offset * p.settings.size;
    // The enter, move and drop events take the same constructor arguments, which lets one template
    // serve all three.
    Event event(local.toPoint(), allowed, &data, Qt::NoButton, Qt::NoModifier);
    // sendEvent() returns after the view has handled the event, so its answer can be read from the
    // event at once.
    QCoreApplication::sendEvent(&p.panel.dropView(), &event);
    return {event.isAccepted(), event.dropAction()};
}

} // namespace

TEST(DropView, TakesADropOnlyOnAChosenSliceWithReadableContent)
{
    Panel p;
    p.panel.openDial(makeFileDial(FileKind::image, 1), QPoint(400, 400));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/u/photo.jpg"))});
    QList<Action> dropped;
    QList<DropContent> contents;
    int entered = 0;
    QObject::connect(&p.panel, &DialPanel::dragEntered, &p.panel,
                     [&](const QMimeData& d) { entered += d.hasUrls() ? 1 : 0; });
    QObject::connect(&p.panel, &DialPanel::dropped, &p.panel, [&](const DropContent& content, const Action& action) {
        contents.append(content);
        dropped.append(action);
    });
    const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;

    EXPECT_TRUE((dragAt<QDragEnterEvent>(p, data, {0, 0}, copyOrMove).first)); // taken, to keep the moves coming
    EXPECT_EQ(entered, 1);
    EXPECT_FALSE((dragAt<QDragMoveEvent>(p, data, {0, -20}, copyOrMove).first)); // over the hub
    const auto onSlice = dragAt<QDragMoveEvent>(p, data, {0, -100}, copyOrMove);
    EXPECT_TRUE(onSlice.first);
    EXPECT_EQ(onSlice.second, Qt::CopyAction);
    // The slice is the same as in the step before; the offered actions alone make the difference.
    EXPECT_FALSE((dragAt<QDragMoveEvent>(p, data, {0, -100}, Qt::MoveAction).first)); // move only

    EXPECT_TRUE((dragAt<QDropEvent>(p, data, {0, -100}, copyOrMove).first));
    ASSERT_EQ(dropped.size(), 1);
    // The drop leaves the selection in the model, so the action sent out can be compared with the
    // one under the pointer.
    EXPECT_EQ(dropped[0], p.panel.model().dial().actionAt(*p.panel.model().selection()));
    // files() is null for content that isn't files, hence the check before it is dereferenced.
    ASSERT_NE(contents[0].files(), nullptr);
    EXPECT_EQ(*contents[0].files(), QStringList{QStringLiteral("/home/u/photo.jpg")});

    // Dropped on the same chosen slice with the same actions, so the content is the one reason
    // left to refuse it.
    QMimeData unreadable; // nothing could be read from the drag: refused, and nobody is told
    unreadable.setText(QStringLiteral("just words"));
    EXPECT_FALSE((dragAt<QDropEvent>(p, unreadable, {0, -100}, copyOrMove).first));
    EXPECT_EQ(dropped.size(), 1);

    // Over "More": refused, and the callback is not asked.
    const int more = indexOfSlice(p.panel.model().dial(), Action::Kind::more);
    const double step = 2 * M_PI / p.panel.model().dial().slices.size();
    const int before = int(dropped.size());
    EXPECT_FALSE(
        (dragAt<QDropEvent>(p, data, {100 * std::sin(more * step), -100 * std::cos(more * step)}, copyOrMove).first));
    EXPECT_EQ(dropped.size(), before);
}

TEST(DialPanel, ShowsItselfEmptyUnderThePointerForTheDragToFind)
{
    Panel p;
    int clicks = 0;
    QObject::connect(&p.panel, &DialPanel::clicked, &p.panel, [&] { ++clicks; });
    // The panel has to be on the screen before the dragged content is known, since a window learns
    // of a drag only by lying under it.
    p.panel.showEmpty(QPoint(400, 400));
    EXPECT_TRUE(p.panel.isVisible());
    EXPECT_TRUE(p.panel.geometry().contains(QPoint(400, 400)));
    EXPECT_TRUE(p.panel.model().dial().slices.isEmpty());
    EXPECT_FALSE(p.panel.tracking());
    // The middle of the panel at size 1. The click lands on the drop view, and the panel passes it
    // on as its own signal.
    QTest::mouseClick(&p.panel.dropView(), Qt::LeftButton, Qt::NoModifier, QPoint(230, 230));
    EXPECT_EQ(clicks, 1);
}

TEST(DialPanel, AnOpenDialFollowsASettingsChange)
{
    Panel p;
    const Dial images = makeFileDial(FileKind::image, 1);
    p.panel.openDial(images, QPoint(400, 400));
    const QPoint centre = p.centre();
    // Straight up, so slice 0 is the one selected.
    p.point(0, -85);
    ASSERT_TRUE(p.panel.model().selection());

    // A look change: the new size around the same centre, the selection kept.
    p.settings.size = 1.4;
    p.settings.style = DialStyle::bloom;
    // Changed settings reach an open dial through this call; nothing here watches them.
    p.panel.followSettings();
    // 460 * 1.4 = 644. The centre may move by one pixel in all, which allows for rounding.
    EXPECT_EQ(p.panel.width(), 644);
    EXPECT_EQ(p.panel.view().prefs().style, DialStyle::bloom);
    EXPECT_LE((p.centre() - centre).manhattanLength(), 1);
    EXPECT_TRUE(p.panel.model().selection());

    // A tool switched off: the dial shows without it and the selection goes.
    const QString gone = p.panel.model().dial().slices.at(1).stableName();
    p.settings.dials.insert(images.key, DialPrefs{{}, {gone}, {}});
    p.panel.followSettings();
    EXPECT_FALSE(p.panel.model().selection());
    for (const DialSlice& s : p.panel.model().dial().slices) EXPECT_NE(s.stableName(), gone);
    p.panel.closeDial();
}

// A drag that goes away over the dial was given up by its source (Esc); one that goes away past
// the dial's edge only left it. Neither counts before the dial is shown.
TEST(DialPanel, TellsADragGivenUpOverTheDialFromOneThatLeft)
{
    Panel p;
    int abandoned = 0;
    QObject::connect(&p.panel, &DialPanel::dragAbandoned, &p.panel, [&] { ++abandoned; });
    p.panel.showEmpty(QPoint(400, 400));
    p.panel.dragLeft(QPoint(400, 400));
    EXPECT_EQ(abandoned, 0) << "the empty panel waits for the drag's content";

    p.panel.openDial(makeFileDial(FileKind::image, 1), QPoint(400, 400));
    // Lets the dial be shown; until then a drag that goes away isn't counted.
    QTest::qWait(10);
    const QPoint c = p.centre();
    // Ten points beyond the outer radius, straight down, yet at size 1 still inside the square
    // window: 224 against a half side of 230. The circle decides, not the window's edge.
    p.panel.dragLeft(c + QPoint(0, int(dialGeometry::outerRadius) + 10));
    EXPECT_EQ(abandoned, 0) << "past the edge the drag only left";
    // About 104 from the centre, so well within the ring.
    p.panel.dragLeft(c + QPoint(30, -100));
    EXPECT_EQ(abandoned, 1);
    p.panel.closeDial();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.panel.isVisible(); }, 1000));
    // The centre would count while the dial is shown; after the fade it must not.
    p.panel.dragLeft(c);
    EXPECT_EQ(abandoned, 1);
}

TEST(DialPanel, AWindowInTheDialsWayGoesToTheNearestSideThatFits)
{
    const QRect screen(0, 0, 1280, 800);
    const QPointF centre(640, 400);
    const double reach = 214;
    struct Case {
        QRect frame;
        std::optional<QPoint> to;
        const char* what;
    };
    // The circle spans 426 to 854 across and 186 to 614 down, and a moved window ends 8 beyond it:
    // at 862 on the right, 622 below. The corner case is clear because its nearest corner is
    // sqrt(160² + 150²) = 219 away, more than 214. The window at (700, 550) would need 72 to go
    // down but would end at 822, past the screen's 800, so it goes 162 to the right.
    const Case cases[] = {
        {QRect(1000, 380, 200, 80), std::nullopt, "clear of the dial's round area"},
        {QRect(800, 550, 200, 80), std::nullopt, "in the square's corner, outside the circle"},
        {QRect(700, 380, 300, 80), QPoint(862, 380), "overlapping on the right: moves right"},
        {QRect(300, 500, 300, 80), QPoint(300, 622), "overlapping below: moves down, the shorter way"},
        {QRect(700, 550, 200, 200), QPoint(862, 550), "below would be nearer but leaves the screen: right"},
        {QRect(0, 0, 1280, 800), std::nullopt, "no place fits"},
    };
    for (const Case& c : cases) EXPECT_EQ(outOfTheWay(c.frame, centre, reach, screen), c.to) << c.what;
}

// A floating window of ours under the dial moves aside while the dial is shown, also one that
// shows after it, and each goes back when the dial has gone; a managed window is left alone.
TEST(DialPanel, FloatingWindowsOfOursGetOutOfTheDialsWayAndComeBack)
{
    Panel p;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint at = area.center();
    const auto floating = [] {
        auto w = std::make_unique<QWidget>();
        // These flags make a window that floats outside the window manager's control; the plain
        // editor below has none of them and so counts as managed.
        w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        w->resize(120, 60);
        return w;
    };
    auto shelf = floating();
    shelf->move(at - QPoint(60, 30));
    shelf->show();
    QWidget editor;
    editor.resize(120, 60);
    editor.move(at - QPoint(60, 30));
    editor.show();

    p.panel.openDial(makeFileDial(FileKind::image, 1), at);
    QTest::qWait(10); // shown
    const QPoint c = p.centre();
    // Reuses the function that finds the new place: no answer means clear of the dial, but also
    // that no place fits, so the windows must be small enough to fit beside it.
    const auto inTheWay = [&](const QWidget& w) {
        return outOfTheWay(w.frameGeometry(), QPointF(c), dialGeometry::outerRadius, area).has_value();
    };
    EXPECT_FALSE(inTheWay(*shelf));
    // It began at the same spot as the shelf, so its kind of window is what keeps it there.
    EXPECT_EQ(editor.pos(), at - QPoint(60, 30));
    auto card = floating();
    card->move(at + QPoint(20, 20));
    card->show();
    // Checked right after show(), with no wait: the card has to be moved as it appears.
    EXPECT_FALSE(inTheWay(*card)) << "a card that came while the dial was shown";

    p.panel.closeDial();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.panel.isVisible(); }, 1000));
    // Both return to where they stood before the dial pushed them aside; for the card that is the
    // place set before it was shown. This happens once the fade has ended, hence the wait above.
    EXPECT_EQ(shelf->pos(), at - QPoint(60, 30));
    EXPECT_EQ(card->pos(), at + QPoint(20, 20));
}
