/*
 * Checks the music panel at three levels: the plain functions for its frame, time text and current
 * lyric; the panel and its view with players faked inside the process; and the painted result on
 * an X server. In the middle level a test sets the players' states, opens the panel and lets the
 * event loop deliver the reading before it looks at the view. Time comes from a clock that the
 * test moves by hand, so song positions are exact. The X server test runs its steps in a child
 * process, once for each language, and the child reports the first step that went wrong.
 */
#include "utilities/MusicPanel.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Texts.h"
#include "utilities/MusicView.h"

#include "platform/TestRoles.h"
#include "platform/TestX11.h"
#include "support/ChildRun.h"
#include "support/English.h"
#include "support/TextFit.h"
#include "utilities/MusicFixtures.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace kestrove;

namespace {

// Players in the test process: answers at once, on the next turn of the event loop.
struct FakePlayers final : platform::MediaPlayers {
    // What the next reading will report. Changing it does not reach the view until the panel reads
    // again, by polling or through refreshSong().
    QList<platform::PlayerState> states;
    int reads = 0;
    QList<QPair<QString, platform::PlayerCommand>> sent;
    void read(Read done) override
    {
        ++reads;
        // The states are copied when the question is asked, so a later change by the test does not
        // alter an answer already on its way. The answer never arrives inside read() itself, which
        // is why tests wait before they expect a song.
        QTimer::singleShot(0, [states = states, done = std::move(done)] { done(states); });
    }
    void tellPlayer(const QString& bus, platform::PlayerCommand command, std::function<void()> done) override
    {
        // Recorded during the call, so a test can compare `sent` right after a click, while `done`
        // still waits for the event loop.
        sent << qMakePair(bus, command);
        QTimer::singleShot(0, std::move(done));
    }
};

// A player that answered and has a song. Position and length are in seconds, unlike the
// microseconds that FakePlayer sends over the bus.
platform::PlayerState playing(const QString& title, double position, double length, const QString& status = "Playing")
{
    platform::PlayerState s;
    s.busName = QStringLiteral("org.mpris.MediaPlayer2.vlc");
    s.answered = true;
    s.status = status;
    s.title = title;
    s.artist = QStringLiteral("The Band");
    s.album = QStringLiteral("Album");
    s.position = position;
    s.length = length;
    return s;
}

// A panel with fake players, and a lyrics server when one is given.
struct Panel {
    // The default address lies under .invalid, a name reserved so that it never resolves, so a
    // test that gives no server cannot reach a real one.
    explicit Panel(QUrl lyricsBase = QUrl(QStringLiteral("https://lyrics.invalid")))
    {
        auto fake = std::make_unique<FakePlayers>();
        // The plain pointer is taken before ownership moves into the panel. It stays good for as
        // long as the panel lives.
        players = fake.get();
        panel = std::make_unique<MusicPanel>(settings, std::move(fake), std::move(lyricsBase));
        // From here on the player's time is `now`, which stands still until a test adds to it.
        panel->player().setClock([this] { return now; });
    }
    void setOnline(bool on)
    {
        // Starts from the current preferences because setPrefs takes the whole set; a fresh Prefs
        // would reset the others, such as the language.
        Prefs prefs = settings.prefs();
        prefs.onlineMusic = on;
        settings.setPrefs(prefs);
    }
    // Returns at once when nothing is sliding, and gives false if a slide is still running after 3
    // seconds.
    bool slid()
    {
        return QTest::qWaitFor([&] { return !panel->isSliding(); }, 3000);
    }

    // The order of these members matters: the settings are built on the store and the panel on the
    // settings, and destruction runs the other way, so the panel goes before what it uses.
    MemorySettingsStore defaults;
    Settings settings{defaults};
    FakePlayers* players = nullptr;
    std::unique_ptr<MusicPanel> panel;
    // Milliseconds, so adding 850 moves the song on by 0.85 s.
    qint64 now = 0;
};

// Lines begin at 0, 5 and 10 s, so their indexes 0, 1 and 2 are easy to tell from a position.
const char* syncedAnswer = R"({"syncedLyrics":"[00:00.00]First line\n[00:05.00]Second line\n[00:10.00]Third line"})";

} // namespace

// The frame is 340 wide and at most 470 high, with 10 points left free above and below. On 1440 x
// 900 that gives x = 1440 - 340 = 1100 and y = (900 - 470) / 2 = 215; on a height of 400 the panel
// shrinks to 380 at y = 10. Tucked, only 16 points stay on the screen, so x = 1440 - 16 = 1424. A
// screen that does not begin at 0,0 shifts the result by its own origin.
TEST(MusicPanel, ThePanelSitsAtTheRightEdgeCentredAndNeverTallerThanTheScreen)
{
    struct Case {
        QRect visible;
        bool out;
        QRect frame;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, true, {1100, 215, 340, 470}},
        {{0, 0, 1440, 900}, false, {1424, 215, 340, 470}},
        {{0, 0, 800, 400}, true, {460, 10, 340, 380}},
        {{1280, 30, 1000, 700}, true, {1940, 145, 340, 470}},
        {{0, 0, 300, 15}, true, {-40, 7, 340, 1}}, // a tiny screen: one point high, not less
        {{}, false, {-16, 0, 340, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panelFrameIn(c.visible, c.out), c.frame) << c.visible.height() << (c.out ? " out" : " tucked");
}

// Seconds are cut off, not rounded, so 59.99 does not show as a minute that has not come yet.
// Minutes run on past 59 without an hours field. A negative, infinite or undefined time reads as
// 0:00.
TEST(MusicPanel, TimesReadAsMinutesAndSecondsTruncated)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},     {59.99, "0:59"},        {65.9, "1:05"},     {600, "10:00"},
        {3600, "60:00"}, {std::nan(""), "0:00"}, {INFINITY, "0:00"}, {-5, "0:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(musicTimeText(seconds), QString::fromLatin1(text)) << seconds;
}

// At 4.85 s the early start gives 4.85 + 0.2 = 5.05, which has passed the line at 5 s, while 4.7 +
// 0.2 = 4.9 has not. Before the first line, and for lyrics without times, no line is current.
TEST(MusicPanel, TheCurrentLyricIsTheLastLineBegunAFifthOfASecondEarly)
{
    const QList<Lyric> synced{{0.0, "a"}, {5.0, "b"}, {10.0, "c"}};
    EXPECT_EQ(currentLyric(synced, 4.85), 1);
    EXPECT_EQ(currentLyric(synced, 4.7), 0);
    EXPECT_EQ(currentLyric(synced, 100), 2);
    EXPECT_EQ(currentLyric({{2.0, "a"}}, 1.0), std::nullopt);
    EXPECT_EQ(currentLyric({{std::nullopt, "a"}, {std::nullopt, "b"}}, 50), std::nullopt);
}

// The tests on this fixture compare what the view shows with English wording, so they depend on
// the interface being in English when they start.
class MusicPanelView : public kestrove::testing::EnglishInterface {};

TEST_F(MusicPanelView, WithoutASongItSaysSoAndShowsNoTransport)
{
    Panel p;
    p.panel->toggle();
    ASSERT_TRUE(p.slid());
    MusicView& view = p.panel->view();
    EXPECT_EQ(view.titleText(), QStringLiteral("Nothing playing"));
    EXPECT_EQ(view.artistText(), QStringLiteral("Start a song in Music or Spotify"));
    EXPECT_FALSE(view.playPauseButton()->isVisible());
    EXPECT_TRUE(view.turnOnButton()->isVisible()); // online music is off
    EXPECT_TRUE(view.problemText().isEmpty());
    // The preference changes while the panel is open, and the view must follow without being
    // opened again.
    p.setOnline(true);
    EXPECT_TRUE(view.lyricsMessage().isEmpty());
    EXPECT_FALSE(view.turnOnButton()->isVisible());

    // A player that did not answer: the same, and a word on why.
    platform::PlayerState mute;
    // Only the name is set here; `answered` keeps its default, whereas playing() sets it to true.
    mute.busName = QStringLiteral("org.mpris.MediaPlayer2.spotify");
    p.players->states = {mute};
    // Asks for a reading now instead of waiting for the next poll. The answer still needs a turn
    // of the event loop, hence the wait below.
    p.panel->player().refreshSong();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.problemText().isEmpty(); }, 3000));
    EXPECT_EQ(view.problemText(), QStringLiteral("Your music player did not answer."));
    EXPECT_EQ(view.titleText(), QStringLiteral("Nothing playing"));
    EXPECT_FALSE(view.playPauseButton()->isVisible());
}

// A long artist ends in "…" on its two lines, the times have room for their text, and a change of
// language reaches the lyrics' offer too.
TEST_F(MusicPanelView, EveryTextFitsAndFollowsTheLanguage)
{
    Panel p;
    platform::PlayerState song = playing(QStringLiteral("Tune"), 10, 200);
    song.artist = QStringLiteral("The Philharmonic Orchestra of the Northern Coast with the Choir of the Old Town and "
                                 "Friends, conducted by Somebody Quite Famous");
    p.players->states = {song};
    p.panel->toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.panel->player().song().has_value(); }, 3000));
    ASSERT_TRUE(p.slid());
    MusicView& view = p.panel->view();
    // The view reports the whole name even though its label shows a shortened one, which is looked
    // at separately below.
    EXPECT_EQ(view.artistText(), song.artist);
    kestrove::testing::expectReadable(view, "music panel");
    // Finds a label by the start of its text, since the end may have been cut off. Hidden labels
    // are passed over, so a match also means that the text is on show.
    const auto labelWith = [&](const QString& start) -> QLabel* {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(start)) return label;
        return nullptr;
    };
    const QLabel* artist = labelWith(QStringLiteral("The Philharmonic"));
    ASSERT_TRUE(artist);
    EXPECT_TRUE(artist->text().endsWith(QChar(0x2026))) << artist->text().toStdString();
    EXPECT_GT(artist->text().size(), 40) << "both lines are used: " << artist->text().toStdString();

    Prefs prefs = p.settings.prefs();
    prefs.language = AppLanguage::turkish;
    p.settings.setPrefs(prefs);
    // localize() answers in the new language by now. The comparison with the English text is
    // needed as well: without a translation, both sides of the first check could be the same
    // English words.
    EXPECT_EQ(view.turnOnButton()->text(), localize("Turn on"));
    EXPECT_NE(view.turnOnButton()->text(), QStringLiteral("Turn on"));
    EXPECT_TRUE(labelWith(localize("See the lyrics"))) << "the heading in Turkish";
    EXPECT_FALSE(labelWith(QStringLiteral("See the lyrics")));
    kestrove::testing::expectReadable(view, "music panel, Turkish");
}

TEST_F(MusicPanelView, TheButtonsSendTheirCommandsToThePlayerOfTheSong)
{
    Panel p;
    p.players->states = {playing(QStringLiteral("Tune"), 10, 200)};
    p.panel->toggle();
    // The song has to arrive first, because the transport buttons are hidden without one and the
    // commands go to the bus name that came with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.panel->player().song().has_value(); }, 3000));
    MusicView& view = p.panel->view();
    EXPECT_EQ(view.titleText(), QStringLiteral("Tune"));
    ASSERT_TRUE(view.playPauseButton()->isVisible());
    EXPECT_EQ(view.playPauseButton()->accessibleName(), QStringLiteral("Pause"));
    QTest::mouseClick(view.previousButton(), Qt::LeftButton);
    QTest::mouseClick(view.playPauseButton(), Qt::LeftButton);
    QTest::mouseClick(view.nextButton(), Qt::LeftButton);
    using C = platform::PlayerCommand;
    const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");
    EXPECT_EQ(p.players->sent, (QList<QPair<QString, C>>{{vlc, C::previous}, {vlc, C::playPause}, {vlc, C::next}}));
    // The commands are already recorded, but their `done` callbacks run only in the wait below, so
    // the count must rise from here.
    const int reads = p.players->reads;
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.players->reads > reads; }, 3000)); // each answer reads again
}

// Follows one panel through out, tucked, out again, hidden by the action and hidden by its close
// button. Polling and ticking must stop whenever it is not out, so that a panel nobody sees does
// not keep asking the players.
TEST_F(MusicPanelView, TheHandleTucksAndBringsBackAndOnlyAnOutPanelPolls)
{
    Panel p;
    p.players->states = {playing(QStringLiteral("Tune"), 10, 200)};
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();

    p.panel->toggle();
    EXPECT_TRUE(p.panel->isVisible());
    EXPECT_EQ(p.players->reads, 1); // polling starts with a reading at once
    ASSERT_TRUE(p.slid());
    EXPECT_EQ(p.panel->geometry(), panelFrameIn(area, true));
    EXPECT_TRUE(p.panel->player().isPolling());
    EXPECT_TRUE(p.panel->view().isTicking());

    QTest::mouseClick(p.panel->view().handle(), Qt::LeftButton);
    ASSERT_TRUE(p.slid());
    EXPECT_EQ(p.panel->geometry(), panelFrameIn(area, false));
    // QRect::right() is the last column inside the rectangle, one less than x plus width, so the 1
    // is added back. On a screen 1440 wide this is 1439 + 1 - 16 = 1424.
    EXPECT_EQ(p.panel->geometry().x(), area.right() + 1 - MusicPanel::peek);
    EXPECT_FALSE(p.panel->player().isPolling());
    EXPECT_FALSE(p.panel->view().isTicking());
    const int reads = p.players->reads;
    // Longer than one polling interval, so a timer left running would have raised the count by
    // now.
    QTest::qWait(MusicPlayer::pollIntervalMs + 300);
    EXPECT_EQ(p.players->reads, reads); // nothing asked while tucked

    QTest::mouseClick(p.panel->view().handle(), Qt::LeftButton);
    // The new reading starts with the click and does not wait for the slide to end.
    EXPECT_EQ(p.players->reads, reads + 1);
    ASSERT_TRUE(p.slid());
    EXPECT_EQ(p.panel->geometry(), panelFrameIn(area, true));

    p.panel->toggle(); // out: the music action hides it at once
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_FALSE(p.panel->player().isPolling());
    p.panel->toggle();
    EXPECT_TRUE(p.panel->isVisible());
    EXPECT_TRUE(p.panel->isOut());
    QTest::mouseClick(p.panel->view().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(p.panel->isVisible());
    EXPECT_FALSE(p.panel->player().isPolling());
    EXPECT_EQ(p.panel->player().song()->title, QStringLiteral("Tune")); // kept while hidden
}

TEST_F(MusicPanelView, ThePanelSlidesOutOnTheScreenUnderThePointer)
{
    // Needs two screens. With fewer, the test runs itself again in a child process that has two
    // side by side, and there the loop below does the checking.
    if (QGuiApplication::screens().size() < 2) {
        QTemporaryDir folder;
        const auto child = childrun::runWithScreens({QRect(0, 0, 1280, 800), QRect(1280, 0, 1000, 700)}, folder);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        // The exit code alone is not enough, since a run whose filter matches no test also ends
        // with 0. The text proves that one test ran and passed.
        EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
        return;
    }
    Panel p;
    for (QScreen* screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        // The pointer has to be in place before toggle(), which picks the screen. The toggle at
        // the end of each round hides the panel, so the next round opens it afresh on the other
        // screen.
        QCursor::setPos(screen->geometry().center());
        p.panel->toggle();
        ASSERT_TRUE(p.slid());
        const QRect area = screen->availableGeometry();
        EXPECT_EQ(p.panel->geometry().right(), area.right());
        EXPECT_EQ(p.panel->geometry(), panelFrameIn(area, true));
        p.panel->toggle();
        EXPECT_FALSE(p.panel->isVisible());
    }
}

TEST_F(MusicPanelView, TheLyricsFollowTheEstimatedPosition)
{
    test::HttpsServer server;
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    // The delay of 300 ms keeps the request open long enough for the "Looking for the lyrics…"
    // message to be seen.
    server.answer = [](const QUrl&) { return test::HttpsServer::Reply{syncedAnswer, 300}; };
    Panel p(server.base());
    // Online music is allowed before the song arrives, so that the lyrics are looked up as soon as
    // it does.
    p.setOnline(true);
    p.players->states = {playing(QStringLiteral("Tune"), 4.0, 200)};
    p.panel->toggle();
    MusicView& view = p.panel->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.panel->player().song().has_value(); }, 3000));
    EXPECT_EQ(view.lyricsMessage(), QStringLiteral("Looking for the lyrics…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.panel->player().lyrics().isEmpty(); }, 10000));
    // The readings so far all gave 4.0 s with the clock at rest, so the estimate starts from
    // exactly 4.0.
    p.panel->player().stopPolling(); // the position below comes from the clock alone

    // The brightness of a line is the alpha of its label's text colour: 1.0 for the current line
    // and 0.4 for the others.
    const auto opacity = [&](int line) {
        return view.lyricsList()->lineLabel(line)->palette().color(QPalette::WindowText).alphaF();
    };
    p.now += 850; // 4.85 s: the line at 5 s lights a fifth of a second early
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lyricsList()->current() == 1; }, 2000));
    EXPECT_NEAR(opacity(1), 1.0, 0.01);
    EXPECT_NEAR(opacity(0), 0.4, 0.01);
    EXPECT_NEAR(opacity(2), 0.4, 0.01);
    // The position is now 4.0 + 0.85 + 5.5 = 10.35 s, past the start of the third line.
    p.now += 5500;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.lyricsList()->current() == 2; }, 2000));

    // A song without lyrics says so.
    server.answer = [](const QUrl&) { return test::HttpsServer::Reply{R"({"syncedLyrics":null,"plainLyrics":null})"}; };
    // The new title makes this another song, so its lyrics are fetched anew. Polling was stopped
    // above, so without refreshSong() the panel would never hear of it.
    p.players->states = {playing(QStringLiteral("Instrumental"), 0, 100)};
    p.panel->player().refreshSong();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.lyricsMessage() == QStringLiteral("No lyrics found"); }, 10000));
}

TEST(MusicLyricsList, AMoveToAnotherLineScrollsItToTheMiddleButTheFirstLineLitDoesNot)
{
    QList<Lyric> lines;
    for (int i = 0; i < 40; ++i) lines << Lyric{i * 5.0, QStringLiteral("Line %1").arg(i)};
    LyricsList list;
    list.resize(300, 240);
    list.show();
    list.setLines(lines);
    // Lets the layout settle, since scrolling and the measurements below depend on where the
    // labels stand.
    QCoreApplication::processEvents();
    const auto scrolled = [&] { return list.verticalScrollBar()->value(); };

    list.follow(100); // the first line lit on a fresh list: no scroll
    EXPECT_EQ(list.current(), 20);
    // Longer than the 0.35 s a scroll takes, so one started by mistake would show in the value.
    QTest::qWait(400);
    EXPECT_EQ(scrolled(), 0);

    list.follow(150); // another line: scrolled to the middle
    EXPECT_EQ(list.current(), 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scrolled() > 0; }, 2000));
    QTest::qWait(450); // the scroll takes 0.35 s
    QLabel* line = list.lineLabel(30);
    // The label's y counts from the top of the whole list; taking away the scrolled distance gives
    // its place in the visible part, which is what has to be centred.
    const int middle = line->y() + line->height() / 2 - scrolled();
    EXPECT_NEAR(middle, list.viewport()->height() / 2, 2);

    const int before = scrolled();
    list.follow(-10); // before the first line: none lit, and the list stays
    EXPECT_EQ(list.current(), std::nullopt);
    QTest::qWait(400);
    EXPECT_EQ(scrolled(), before);
}

// ---- on a real X server, with a window manager: the slide, the peek, and pictures of it

namespace {

QString shotFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
}

// Compares red, green and blue one by one and ignores alpha. With the default tolerance a red of
// 64 still matches 40, but 65 does not.
bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The steps that the X server test runs in its child process. An empty string means that all went
// well, and any other text names the step that failed. The order matters: the panel is first shown
// empty with online music off, then Turn on is clicked, then a song arrives, and last the panel is
// tucked away.
const test::RoleRegistration panelOnX("music-panel-on-x", []() -> QString {
    // The settings take the interface language from the desktop's (LANGUAGE, set by the test).
    const bool turkish = qEnvironmentVariable("LANGUAGE") == QLatin1String("tr");
    test::HttpsServer server;
    if (!server.unavailable().isEmpty()) return server.unavailable();
    server.answer = [](const QUrl&) {
        return test::HttpsServer::Reply{
            R"({"syncedLyrics":"[00:00.00]Over the hills and far away\n[00:05.00]Many times I've lied\n[00:10.00]Many times I've listened\n[00:15.00]Many times I've wondered\n[00:20.00]How much there is to know"})"};
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return "no screen";
    const QRect area = screen->availableGeometry();

    // A green desktop, so that anything the panel paints where it should not shows.
    QWidget desktop;
    // Without a frame, so that no title bar breaks up the green that the pixel checks below rely
    // on.
    desktop.setWindowFlags(Qt::FramelessWindowHint);
    desktop.setStyleSheet(QStringLiteral("background: rgb(40, 160, 60);"));
    desktop.setGeometry(screen->geometry());
    desktop.show();
    if (!QTest::qWaitForWindowExposed(&desktop)) return "the desktop window was not shown";

    Panel p(server.base());
    QCursor::setPos(area.center());
    p.panel->toggle();
    if (!p.slid()) return "the first slide did not end";
    QTest::qWait(300);
    const QString suffix = turkish ? QStringLiteral("-tr.png") : QStringLiteral(".png");
    if (!screen->grabWindow(0).toImage().save(QDir(shotFolder()).filePath(QStringLiteral("music-empty") + suffix)))
        return "the picture could not be saved";
    if (!p.panel->view().turnOnButton()->isVisible()) return "no Turn on while online music is off";
    // Clicked as a user would, instead of calling setOnline(), so the button itself is tested and
    // the lyrics of the song below may be fetched.
    QTest::mouseClick(p.panel->view().turnOnButton(), Qt::LeftButton);
    if (!p.settings.prefs().onlineMusic) return "Turn on did not allow online music";

    // The clock is never moved here, so the song stays at 6.0 s. With the early start that is 6.2,
    // between the lines at 5 and 10 s, which makes index 1 current.
    auto song = playing(QStringLiteral("Over the Hills and Far Away"), 6.0, 290);
    song.artist = QStringLiteral("Led Zeppelin");
    p.players->states = {song};
    p.panel->player().refreshSong();
    if (!p.slid()) return "the slide did not end";
    // Gives the lyrics time to arrive and be painted before the picture is taken.
    QTest::qWait(600);
    // A window manager may move or resize a window, so the place it really got is compared with
    // the one the panel asked for.
    if (p.panel->geometry() != panelFrameIn(area, true))
        return QStringLiteral("out at %1,%2 %3x%4")
            .arg(p.panel->x())
            .arg(p.panel->y())
            .arg(p.panel->width())
            .arg(p.panel->height());
    if (p.panel->view().lyricsList()->current() != 1) return "the line at 5 s is not lit at 6 s";
    const QImage out = screen->grabWindow(0).toImage();
    if (!out.save(QDir(shotFolder()).filePath(QStringLiteral("music-panel") + suffix)))
        return "the picture could not be saved";
    const QRect frame = p.panel->geometry();
    // In bytes the card is about (27, 27, 32) and the accent about (255, 107, 82). These and the
    // green lie much further apart than the tolerance, so a point cannot pass for the wrong one.
    // They have to change together with the panel's own colours.
    const QColor card = QColor::fromRgbF(0.105f, 0.105f, 0.125f);
    const QColor accent = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
    const QColor green(40, 160, 60);
    if (!near(out.pixelColor(frame.right() - 4, frame.center().y()), card)) return "no card at the screen's right edge";
    if (!near(out.pixelColor(frame.left() + 8, frame.center().y()), accent))
        return "no handle on the panel's left edge";
    // Near the top of the left strip the desktop must show through: the handle does not reach this
    // high, and the window must not paint a background of its own there.
    if (!near(out.pixelColor(frame.left() + 2, frame.top() + 20), green))
        return "the strip around the handle is not clear";
    if (!near(out.pixelColor(frame.left() + 18, frame.top() + 1), green))
        return "the card's top-left corner is not round";

    QTest::mouseClick(p.panel->view().handle(), Qt::LeftButton);
    if (!p.slid()) return "the tuck did not end";
    QTest::qWait(300);
    const QImage tucked = screen->grabWindow(0).toImage();
    if (!tucked.save(QDir(shotFolder()).filePath(QStringLiteral("music-tucked") + suffix)))
        return "the picture could not be saved";
    const int peekX = area.right() + 1 - MusicPanel::peek;
    if (p.panel->geometry().x() != peekX)
        return QStringLiteral("tucked at x %1, not %2").arg(p.panel->geometry().x()).arg(peekX);
    // On a screen 1440 wide this is column 1432, 8 points inside the tucked window, which is the
    // same part of the handle that was checked with the panel out. The next check looks at column
    // 1419, 5 points left of the window, where only the desktop may be.
    if (!near(tucked.pixelColor(area.right() - 7, area.center().y()), accent))
        return "the handle does not show in the peek";
    if (!near(tucked.pixelColor(area.right() - 20, area.center().y()), green)) return "more than the peek shows";
    if (p.panel->player().isPolling()) return "polling while tucked";
    return {};
});

} // namespace

TEST(MusicPanelOnX11, SlidesOutAtTheEdgeTucksToItsPeekAndShowsTheLineBeingSung)
{
    test::XServer x(true);
    ASSERT_TRUE(x.unavailable().isEmpty()) << x.unavailable().toStdString();
    // Made before the child starts, because saving an image does not create missing folders.
    QDir().mkpath(shotFolder());
    // The language also decides the names of the pictures, "-tr.png" against ".png", so the second
    // run does not overwrite those of the first.
    for (const char* language : {"en", "tr"}) {
        SCOPED_TRACE(language);
        QProcessEnvironment env;
        env.insert("DISPLAY", x.display());
        // Makes the child draw on the X server started above, whatever platform this process
        // itself uses.
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LANGUAGE", language);
        env.insert("LC_ALL", "C.UTF-8");
        QProcess child;
        test::startRole(child, "music-panel-on-x", env);
        ASSERT_TRUE(child.waitForFinished(60000)) << "the panel's child did not finish";
        // The child's error output is added to the message, since its checks run outside this
        // process.
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    }
}
