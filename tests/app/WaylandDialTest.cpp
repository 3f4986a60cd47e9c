/*
 * Runs the Wayland dial without a compositor: the fixture gives it a fake overlay, a clock that
 * moves only when told to, and a shell of callbacks, and the fixture's tests emit the overlay's
 * signals themselves. A full pass goes from open(), which maps the overlay and waits, to an entry
 * signal, to the answer with the URI list, to a drop or click, and on to the fade that hides the
 * overlay. Results are read from the fake's records, the dial's state and its signals. The fake's
 * fields are shared with the dial, so a test sets them before the call or signal that makes the
 * dial read them. Three tests work without the fixture: one starts the app in a private
 * environment, the others call the placement and URI list functions directly.
 */
#include "app/WaylandDial.h"

#include "app/AppDelegate.h"
#include "app/ShellFakes.h"
#include "card/ResultCard.h"
#include "core/FileDials.h"
#include "core/FileKind.h"
#include "dial/DialGeometry.h"
#include "platform/sound/Sounds.h"
#include "platform/wayland/LayerOverlay.h"

#include "support/Welcomed.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrove;
using namespace std::chrono_literals;
using kestrove::platform::DialTrigger;

namespace {

// The shell holds a plain pointer to this, so the fixture keeps the object as a member that
// outlives the dial.
struct SilentSounds final : platform::Sounds {
    void play(platform::Sound, double) override {}
};

// An overlay that records what the dial asks of it; the test plays the compositor by emitting
// its signals.
class FakeOverlay final : public platform::LayerOverlay {
public:
    // Mapping follows the return value, so a refused show leaves shown() false and size() empty,
    // as if no surface existed.
    bool show(std::optional<QPoint> pointer, QSize asked) override
    {
        log << "show";
        askedAt = pointer;
        askedSize = asked;
        mapped = available;
        return available;
    }
    bool isWindow() const override { return window; }
    void hide() override
    {
        log << "hide";
        mapped = false;
    }
    bool shown() const override { return mapped; }
    // The reason in `why` counts only while `available` is false; a test of a failure has to set
    // both.
    Failure failure() const override { return available ? Failure::none : why; }
    // Empty until mapped. A window gets exactly the size the dial asked for, while an overlay has
    // the size of its output whatever was asked.
    QSize size() const override { return !mapped ? QSize() : window ? askedSize : surface; }
    int scale() const override { return factor; }
    bool draw(const QImage& image, QPoint at) override
    {
        // A refused draw leaves the previous picture in place, so a null picture proves that
        // nothing has been drawn yet.
        if (!buffersFree) return false;
        picture = image;
        pictureAt = at;
        return true;
    }
    void takeKeyboard() override { log << "keyboard"; }
    void acceptDrop(bool accept) override { accepting = accept; }
    void receive(const QString& mimeType, Received done) override
    {
        log << "receive " + mimeType;
        // The callback is kept, not called, so the test decides when the list arrives, if it does
        // at all.
        answer = std::move(done);
    }
    void finishDrop(bool taken) override { log << (taken ? "drop taken" : "drop refused"); }

    // Calls in the order they came. Draws and acceptDrop() are not logged; they leave their last
    // values in the fields below.
    QStringList log;
    bool available = true;
    Failure why = Failure::noCompositor; // when not available
    bool mapped = false;
    std::optional<QPoint> askedAt;
    QSize askedSize;
    bool window = false; // a dial window the desktop places, not an overlay
    QSize surface{1280, 800};
    int factor = 1;
    bool buffersFree = true;
    QImage picture;
    QPoint pictureAt;
    bool accepting = false;
    Received answer;
};

// Only the first of these is read by the dial; the plain text type stands beside it as it would in
// a real offer.
const QStringList filesOffered{QStringLiteral("text/uri-list"), QStringLiteral("text/plain;charset=utf-8")};

// A Wayland dial on a fake overlay, with the settings and the clock under the test's control.
struct Overlaid : ::testing::Test {
    FakeOverlay overlay;
    kestrove::testing::FakeThreads threads;
    SilentSounds sounds;
    // The shell's callback reads this each time it is called, so a change made after SetUp still
    // reaches the dial.
    Prefs settings;
    bool x11DialShown = false;
    QList<CardContent> cards;
    // Declared last so that it is destroyed first, while the overlay, threads and sounds it was
    // given still exist.
    std::unique_ptr<WaylandDial> dial;

    void SetUp() override
    {
        // Tests that loop over cases call SetUp again for a fresh dial, so the records are emptied
        // here. The other fields of the fake, the settings and the clock carry over from one case
        // to the next.
        overlay.log.clear();
        cards.clear();
        WaylandDial::Shell shell;
        shell.prefs = [this] { return settings; };
        shell.quickDial = [] { return makeQuickDial(false, false); };
        shell.otherDialShown = [this] { return x11DialShown; };
        shell.sounds = &sounds;
        shell.showCard = [this](const CardContent& card) { cards << card; };
        dial = std::make_unique<WaylandDial>(overlay, threads, shell);
    }

    // The point over slice `slice` of the dial shown, halfway out along the ring.
    QPoint overSlice(int slice) const
    {
        // The dial must be open when this is called, because the slice count divides the angle
        // below.
        const int n = int(dial->model().dial().slices.size());
        const double angle = 2 * M_PI * slice / n; // 0 points up, clockwise
        const double r = (dialGeometry::innerRadius + dialGeometry::ringRadius) / 2 * settings.size;
        const QPoint centre = dial->frameOrigin() + QPoint(1, 1) * int(dialGeometry::panelSide * settings.size / 2);
        // Screen y grows downwards, hence the minus before the cosine. With four slices, slice 1
        // has the angle π/2, so the offset is (r, 0), to the right of the centre; slice 0 gives
        // (0, -r), straight above it.
        return centre + QPoint(int(std::lround(r * std::sin(angle))), int(std::lround(-r * std::cos(angle))));
    }

    // A drag of `uris` enters at `at` and its list arrives.
    void dragFiles(QPoint at, const QByteArray& uris)
    {
        dial->open({DialTrigger::Dial::files, std::nullopt});
        Q_EMIT overlay.dragEntered(at, filesOffered);
        // A failed assertion here only leaves this helper, not the test, so callers check the
        // dial's state afterwards.
        ASSERT_TRUE(overlay.answer);
        // Emptying `answer` before the call means that a callback left from this drag can't
        // satisfy the assertion above for a later one.
        std::exchange(overlay.answer, {})(uris);
    }

    // Moves the fake clock on by exactly the fade's length; no real time passes.
    void fadeOut() { threads.advance(std::chrono::milliseconds(WaylandDial::fadeOutMs)); }
};

TEST_F(Overlaid, ADragOpensTheFileDialWhereItEntersAndADropOnASliceRunsItOnTheFiles)
{
    QSignalSpy dropped(dial.get(), &WaylandDial::dropped);
    // This point only picks the output: x 2000 lies outside the 1280 wide surface. The dial's own
    // place comes from the entry signal, whose points are relative to the overlay.
    dial->open({DialTrigger::Dial::files, QPoint(2000, 300)});
    EXPECT_EQ(overlay.askedAt, QPoint(2000, 300)); // the output under the compositor's pointer
    EXPECT_EQ(dial->state(), WaylandDial::State::waiting);

    Q_EMIT overlay.dragEntered(QPoint(600, 400), filesOffered);
    EXPECT_EQ(overlay.log.last(), "receive text/uri-list");
    // Moves while the list is read are not lost: the dial aims where the drag is once open.
    Q_EMIT overlay.dragMoved(QPoint(605, 402));
    overlay.answer("file:///tmp/a/holiday.png\r\nfile:///tmp/a/beach.jpg\r\n");
    ASSERT_EQ(dial->state(), WaylandDial::State::fileDial);
    // A PNG and a JPEG are both images, so two files of different types still give the image dial,
    // made for a count of 2.
    EXPECT_EQ(dial->shownDial().key, makeFileDial(FileKind::image, 2).key);
    EXPECT_EQ(dial->openedAt(), QPoint(600, 400));
    // Drawn centred where the drag entered.
    const int side = int(dialGeometry::panelSide);
    EXPECT_EQ(dial->frameOrigin(), QPoint(600 - side / 2, 400 - side / 2));
    EXPECT_EQ(overlay.picture.size(), QSize(side, side));
    // The last move was to (605, 402), only 5 and 2 pixels from the centre at (600, 400), so it is
    // still over the hub.
    EXPECT_FALSE(overlay.accepting); // nothing chosen over the hub

    const QPoint aim = overSlice(0);
    Q_EMIT overlay.dragMoved(aim);
    // Kept before the drop, to compare the action that was aimed at with the one the signal
    // carries.
    const std::optional<Action> chosen = dial->chosenAction();
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(overlay.accepting);
    Q_EMIT overlay.dropped(aim);
    // Being last in the log, this also shows that the overlay has not been hidden yet.
    EXPECT_EQ(overlay.log.last(), "drop taken");
    ASSERT_EQ(dropped.size(), 1);
    const auto content = dropped[0][0].value<DropContent>();
    ASSERT_TRUE(content.files());
    EXPECT_EQ(*content.files(), QStringList({"/tmp/a/holiday.png", "/tmp/a/beach.jpg"}));
    EXPECT_EQ(dropped[0][1].value<Action>(), *chosen);

    // The dial fades, then the overlay goes.
    EXPECT_TRUE(overlay.mapped);
    fadeOut();
    EXPECT_FALSE(overlay.mapped);
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);
}

TEST_F(Overlaid, ADialWindowIsThePanelsSizeAndHoldsTheDialInItsMiddleWhereverThePointerComesIn)
{
    // From here size() returns what the dial asked for, so the surface is as large as the panel
    // and leaves no room to move it.
    overlay.window = true;
    settings.size = 1.2;
    const int side = int(std::lround(dialGeometry::panelSide * 1.2));
    const QPoint middle(side / 2, side / 2);

    // A drag comes in at the window's edge: the dial still fills the window, none of it cut.
    QSignalSpy dropped(dial.get(), &WaylandDial::dropped);
    dragFiles(QPoint(3, side / 3), "file:///tmp/a/holiday.png\r\n");
    EXPECT_EQ(overlay.askedSize, QSize(side, side));
    ASSERT_EQ(dial->state(), WaylandDial::State::fileDial);
    EXPECT_EQ(dial->openedAt(), middle);
    // Centred on the entry point, the panel would start at x 3 - side / 2, mostly left of the
    // window. The middle is used instead, which puts the origin at zero.
    EXPECT_EQ(dial->frameOrigin(), QPoint(0, 0));
    EXPECT_EQ(overlay.picture.size(), QSize(side, side));
    const QPoint aim = overSlice(0);
    Q_EMIT overlay.dragMoved(aim);
    ASSERT_TRUE(dial->chosenAction());
    Q_EMIT overlay.dropped(aim);
    EXPECT_EQ(dropped.size(), 1);
    // The first dial has to be gone before the next open, since a trigger is ignored while one is
    // shown.
    fadeOut();

    // The pointer alone, for the quick dial: the same.
    dial->open({DialTrigger::Dial::tools, QPoint(900, 500)});
    // Close to the corner opposite the drag's side of the window, yet the dial has to open at the
    // same middle.
    Q_EMIT overlay.pointerEntered(QPoint(side - 2, side - 2));
    ASSERT_EQ(dial->state(), WaylandDial::State::clickDial);
    EXPECT_EQ(dial->openedAt(), middle);
    EXPECT_EQ(dial->frameOrigin(), QPoint(0, 0));
}

TEST_F(Overlaid, EveryWayOutTakesTheOverlayAwayAndRunsNothing)
{
    // One way for a dial to end. `happen` gets the fixture as an argument because the table's
    // lambdas capture nothing.
    struct Case {
        const char* name;
        bool fileDialFirst; // the file dial is open before it happens
        std::function<void(Overlaid&)> happen;
    };
    const Case cases[] = {
        {"the drag leaves", true, [](Overlaid& t) { Q_EMIT t.overlay.dragLeft(); }},
        {"a drop on the hub", true, [](Overlaid& t) { Q_EMIT t.overlay.dropped(t.dial->openedAt()); }},
        {"Escape", true, [](Overlaid& t) { Q_EMIT t.overlay.escapePressed(); }},
        {"nothing enters in time", false,
         [](Overlaid& t) { t.threads.advance(std::chrono::milliseconds(WaylandDial::waitForEntryMs)); }},
        {"a click before anything opened", false,
         [](Overlaid& t) {
             // No pointerEntered comes first, so the press meets a dial that is still waiting.
             Q_EMIT t.overlay.pointerPressed({10, 10});
         }},
        {"a drag of no files", false,
         [](Overlaid& t) {
             // Without a URI list among the offered types there is nothing to ask the source for.
             Q_EMIT t.overlay.dragEntered({300, 300}, {QStringLiteral("text/plain")});
         }},
        {"a list of no files", false,
         [](Overlaid& t) {
             Q_EMIT t.overlay.dragEntered({300, 300}, filesOffered);
             // The list is read, but a web address is no local file, so it ends like an empty one.
             t.overlay.answer("https://example.org/page\r\n");
         }},
        {"a list that never comes", false,
         [](Overlaid& t) {
             Q_EMIT t.overlay.dragEntered({300, 300}, filesOffered);
             // An empty optional stands for a list that could not be read, as distinct from one
             // that was read and holds no files.
             t.overlay.answer(std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the dial, so it must come before the spies, which attach to the dial of this
        // case.
        SetUp();
        QSignalSpy dropped(dial.get(), &WaylandDial::dropped);
        QSignalSpy chosen(dial.get(), &WaylandDial::actionChosen);
        if (c.fileDialFirst) {
            dragFiles({640, 400}, "file:///tmp/notes.txt\r\n");
            ASSERT_EQ(dial->state(), WaylandDial::State::fileDial);
        } else {
            dial->open({DialTrigger::Dial::files, std::nullopt});
        }
        c.happen(*this);
        // Run for every case, so the same checks hold whether a way out hides the overlay at once
        // or fades it first.
        fadeOut();
        EXPECT_FALSE(overlay.mapped);
        EXPECT_EQ(dial->state(), WaylandDial::State::idle);
        EXPECT_EQ(dropped.size(), 0);
        EXPECT_EQ(chosen.size(), 0);
    }
}

TEST_F(Overlaid, TheCompositorTakingTheOverlayAwayEndsTheDial)
{
    dragFiles({640, 400}, "file:///tmp/notes.txt\r\n");
    // Cleared by hand because the surface goes without the dial calling hide(). `available` stays
    // true, so failure() reports none and no card is due.
    overlay.mapped = false;
    Q_EMIT overlay.closed();
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);
    EXPECT_TRUE(cards.isEmpty()); // the output went, or the surface: nothing broke
    // A new trigger maps it again.
    dial->open({DialTrigger::Dial::files, std::nullopt});
    EXPECT_TRUE(overlay.mapped);
}

TEST_F(Overlaid, AListArrivingAfterTheDragLeftOpensNothing)
{
    dial->open({DialTrigger::Dial::files, std::nullopt});
    Q_EMIT overlay.dragEntered({300, 300}, filesOffered);
    // Takes the callback out of the fake, so the list can be delivered after the drag it belongs
    // to has ended.
    platform::LayerOverlay::Received late = std::exchange(overlay.answer, {});
    Q_EMIT overlay.dragLeft();
    // No fade is needed here: nothing was drawn yet, so leaving while the list is awaited hides
    // the overlay at once.
    EXPECT_FALSE(overlay.mapped);
    // The next trigger's wait is under way when the first drag's list turns up.
    dial->open({DialTrigger::Dial::files, std::nullopt});
    // The dial is waiting again, so its state alone can't tell this list from a wanted one. It has
    // to know that the callback belongs to the earlier drag.
    late("file:///tmp/notes.txt\r\n");
    EXPECT_EQ(dial->state(), WaylandDial::State::waiting);
    EXPECT_TRUE(dial->shownDial().slices.isEmpty());
}

TEST_F(Overlaid, ThePointerWithoutADragOpensTheQuickDialForAClick)
{
    // Either trigger ends in the quick dial when the pointer comes in without a drag, even the one
    // that asked for files.
    for (const DialTrigger::Dial asked : {DialTrigger::Dial::files, DialTrigger::Dial::tools}) {
        SCOPED_TRACE(asked == DialTrigger::Dial::files ? "files" : "tools");
        // Also empties the log, so the keyboard request checked below has to come from this pass.
        SetUp();
        QSignalSpy chosen(dial.get(), &WaylandDial::actionChosen);
        dial->open({asked, std::nullopt});
        Q_EMIT overlay.pointerEntered({900, 500});
        ASSERT_EQ(dial->state(), WaylandDial::State::clickDial);
        EXPECT_EQ(dial->shownDial().key, makeQuickDial(false, false).key);
        EXPECT_EQ(dial->openedAt(), QPoint(900, 500));
        EXPECT_TRUE(overlay.log.contains("keyboard")); // for Escape

        const QPoint aim = overSlice(1);
        Q_EMIT overlay.pointerMoved(aim);
        const std::optional<Action> action = dial->chosenAction();
        ASSERT_TRUE(action);
        Q_EMIT overlay.pointerPressed(aim);
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen[0][0].value<JobRequest>().action, *action);
        // A click brings no files along, so the request carries the action alone.
        EXPECT_TRUE(chosen[0][0].value<JobRequest>().files.isEmpty());
        fadeOut();
        EXPECT_FALSE(overlay.mapped);
    }
}

TEST_F(Overlaid, AClickOffTheQuickDialOrADragOverItClosesIt)
{
    QSignalSpy chosen(dial.get(), &WaylandDial::actionChosen);
    dial->open({DialTrigger::Dial::tools, std::nullopt});
    Q_EMIT overlay.pointerEntered({900, 500});
    // 800 pixels left of the dial's centre and 400 above it, well off the slices.
    Q_EMIT overlay.pointerPressed({100, 100});
    fadeOut();
    EXPECT_FALSE(overlay.mapped);
    EXPECT_EQ(chosen.size(), 0);

    // The quick dial asked for, and a drag comes: it has no file dial to give.
    dial->open({DialTrigger::Dial::tools, std::nullopt});
    Q_EMIT overlay.dragEntered({300, 300}, filesOffered);
    // Checked without advancing the clock: the drag closes the waiting overlay at once.
    EXPECT_FALSE(overlay.mapped);
    // The log covers both halves of the test, so the list was not requested at any point; the drag
    // is turned away before it is read.
    EXPECT_FALSE(overlay.log.contains("receive text/uri-list"));
}

TEST_F(Overlaid, OneDialAtATime)
{
    x11DialShown = true;
    dial->open({DialTrigger::Dial::files, std::nullopt});
    // The other dial is checked before the overlay is asked for, so nothing is mapped even
    // briefly.
    EXPECT_FALSE(overlay.log.contains("show"));
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);

    x11DialShown = false;
    dragFiles({640, 400}, "file:///tmp/notes.txt\r\n");
    const Dial shown = dial->shownDial();
    dial->open({DialTrigger::Dial::tools, QPoint(5, 5)});
    // The log also covers the refused trigger at the start, so the single entry belongs to the
    // file dial and the second open added none.
    EXPECT_EQ(overlay.log.count("show"), 1);
    EXPECT_EQ(dial->shownDial(), shown);

    // No compositor with a layer shell: nothing waits for an overlay that never came.
    Q_EMIT overlay.dragLeft();
    // The file dial must be gone first, or the next open would be ignored for that reason and
    // would not reach the unavailable overlay.
    fadeOut();
    overlay.available = false;
    dial->open({DialTrigger::Dial::files, std::nullopt});
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);
}

TEST_F(Overlaid, ADialThatCantShowSaysWhyOnceForEachReason)
{
    using Failure = platform::LayerOverlay::Failure;
    const CardContent noCompositor = overlayFailureCard(Failure::noCompositor);
    const CardContent noLayerShell = overlayFailureCard(Failure::noLayerShell);
    const CardContent lost = overlayFailureCard(Failure::connectionLost);
    // The checks below tell cards apart by title, which means something only if the titles differ.
    EXPECT_NE(noCompositor.title, noLayerShell.title);
    EXPECT_NE(noLayerShell.title, lost.title);
    EXPECT_FALSE(noLayerShell.detail.isEmpty());

    overlay.available = false;
    overlay.why = Failure::noLayerShell;
    dial->open({DialTrigger::Dial::files, std::nullopt});
    dial->open({DialTrigger::Dial::tools, std::nullopt});
    // The second open asked for another dial but failed for the same reason, so it adds no card:
    // the reason is what counts.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].title, noLayerShell.title);
    EXPECT_EQ(cards[0].detail, noLayerShell.detail);

    overlay.why = Failure::noCompositor;
    dial->open({DialTrigger::Dial::files, std::nullopt});
    dial->open({DialTrigger::Dial::files, std::nullopt});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[1].title, noCompositor.title);
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);

    // The compositor comes back; its connection breaks under a dial that shows.
    overlay.available = true;
    dragFiles({640, 400}, "file:///tmp/notes.txt\r\n");
    ASSERT_EQ(dial->state(), WaylandDial::State::fileDial);
    // A show that succeeds adds no card.
    EXPECT_EQ(cards.size(), 2);
    overlay.mapped = false;
    overlay.available = false;
    overlay.why = Failure::connectionLost;
    // The fake must already hold the new state when this is emitted, since the dial reads the
    // failure in answer to it. With `available` still true, the same signal would end the dial
    // without a card.
    Q_EMIT overlay.closed();
    EXPECT_EQ(dial->state(), WaylandDial::State::idle);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[2].title, lost.title);
}

// The app itself in a Wayland session whose compositor is not there: the key press shows the
// app's card instead of nothing.
TEST(WaylandDialInTheApp, ATriggerWithNoCompositorShowsTheCard)
{
    QTemporaryDir home;
    // Order matters: the loops below split at index 5. The first five become folders under `home`;
    // the rest are unset, and four of them then get values of their own.
    const char* names[] = {"HOME",
                           "XDG_CONFIG_HOME",
                           "XDG_DATA_HOME",
                           "XDG_CACHE_HOME",
                           "XDG_RUNTIME_DIR",
                           "XDG_SESSION_TYPE",
                           "XDG_CURRENT_DESKTOP",
                           "WAYLAND_DISPLAY",
                           "DBUS_SESSION_BUS_ADDRESS",
                           "SWAYSOCK",
                           "HYPRLAND_INSTANCE_SIGNATURE",
                           "KDE_FULL_SESSION",
                           "LANGUAGE"};
    // An empty optional marks a variable that was not set, so restoring can unset it again and not
    // leave it as an empty string.
    QList<std::optional<QByteArray>> saved;
    for (const char* name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    for (int i = 0; i < 5; ++i) {
        const QString path = home.filePath(QString::fromLatin1(names[i]));
        QDir().mkpath(path);
        // The XDG base directory specification wants the runtime folder open to its owner only;
        // the others get the same mode.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(names[i], path.toUtf8());
    }
    // Removes the traces of the desktop the tests run on, which could otherwise change what the
    // app takes its session to be.
    for (int i = 5; i < int(std::size(names)); ++i) qunsetenv(names[i]);
    kestrove::testing::markWelcomed(home.filePath(QStringLiteral("XDG_CONFIG_HOME")));
    qputenv("XDG_SESSION_TYPE", "wayland");
    // An absolute path is used as the socket itself, and nothing listens there, so connecting
    // fails.
    qputenv("WAYLAND_DISPLAY", home.filePath(QStringLiteral("no-compositor")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath(QStringLiteral("no-bus")).toUtf8());
    qputenv("LANGUAGE", "en");
    {
        // The inner block destroys the app before the environment is restored, so its shutdown
        // still sees the private folders.
        AppDelegate app;
        app.start();
        ASSERT_NE(app.waylandDial(), nullptr);
        app.waylandDial()->open({DialTrigger::Dial::files, QPoint(100, 100)});
        EXPECT_EQ(app.waylandDial()->state(), WaylandDial::State::idle);
        EXPECT_TRUE(app.card().isShown());
        EXPECT_EQ(app.card().content().title, overlayFailureCard(platform::LayerOverlay::Failure::noCompositor).title);
    }
    for (int i = 0; i < int(std::size(names)); ++i) saved[i] ? qputenv(names[i], *saved[i]) : qunsetenv(names[i]);
}

TEST_F(Overlaid, TheDialIsDrawnAtTheOutputsScaleAndWaitsForAFreeBuffer)
{
    overlay.factor = 2;
    settings.size = 1.2;
    overlay.buffersFree = false;
    dragFiles({640, 400}, "file:///tmp/notes.txt\r\n");
    // The dial opened, but the draw was refused, so the fake still has no picture.
    EXPECT_TRUE(overlay.picture.isNull());
    overlay.buffersFree = true;
    // Called directly, in place of whatever would ask for the next frame once a buffer is free.
    dial->drawFrame();
    const int side = int(std::lround(dialGeometry::panelSide * 1.2));
    // The side is rounded in logical pixels first and then doubled, so the image is an exact
    // multiple of the panel.
    EXPECT_EQ(overlay.picture.size(), QSize(side, side) * 2);
    EXPECT_EQ(overlay.picture.devicePixelRatio(), 2);
    // Something is drawn where the ring is, nothing in the corner.
    const QPoint ring = (overSlice(0) - dial->frameOrigin()) * 2;
    // pixel() counts device pixels, which is why the logical offset within the frame was doubled
    // above.
    EXPECT_GT(qAlpha(overlay.picture.pixel(ring)), 0);
    EXPECT_EQ(qAlpha(overlay.picture.pixel(2, 2)), 0);
    EXPECT_EQ(dial->frame(), overlay.picture);
}

TEST(OverlayDialOrigin, CentresOnThePointerAndKeepsTheChipsOnTheOutput)
{
    const int side = int(dialGeometry::panelSide);
    // How far the panel may reach past an output's edge on each side.
    const int m = int(dialGeometry::panelOverhang);
    const QSize output(1280, 800);
    struct Case {
        QPoint pointer;
        QSize surface;
        QPoint origin;
    };
    // At the top left the origin stops at -m. At the bottom right it is 1280 - side + m, which
    // puts the panel's right edge at 1280 + m, the same overhang. Without a known surface size
    // there is nothing to hold it to, so it is simply centred, even near the corner.
    const Case cases[] = {
        {{640, 400}, output, {640 - side / 2, 400 - side / 2}},
        {{0, 0}, output, {-m, -m}},
        {{1279, 799}, output, {1280 - side + m, 800 - side + m}},
        {{5, 5}, QSize(), {5 - side / 2, 5 - side / 2}}, // size not known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlayDialOrigin(c.pointer, side, c.surface, 1.0), c.origin) << c.pointer.x();
}

TEST(UriListContent, TakesTheLocalFilesOfTheListAsTheX11DropDoes)
{
    // The comment line and the web address are passed over, and %20 is decoded to a space, which
    // leaves two paths in list order.
    const std::optional<DropContent> two = uriListContent("# from a file manager\r\nfile:///tmp/a%20b.pdf\r\n"
                                                          "https://example.org/x\r\nfile:///tmp/c.txt\r\n");
    ASSERT_TRUE(two && two->files());
    EXPECT_EQ(*two->files(), QStringList({"/tmp/a b.pdf", "/tmp/c.txt"}));
    // A list without a local file gives no content at all, not content with an empty list, so
    // callers need only test the optional.
    EXPECT_FALSE(uriListContent("https://example.org/x\r\n"));
    EXPECT_FALSE(uriListContent(""));
}

} // namespace
