/*
 * Checks how a song is chosen among media players, timed between readings, steered by commands and
 * given its cover and lyrics. The first two tests hand made-up player states straight to
 * readPlayers and parseSong; the others drive a MusicPlayer, mostly against served players on a
 * private bus, and the online ones against a local HTTPS server as well. A reading is
 * asynchronous: a test changes the served player, starts a round, runs the event loop until
 * isBusy() falls and only then looks at song() and problem(). Covers and lyrics can come later
 * still and are waited for on their own. Time comes from the fixture's now, so a test moves the
 * clock by adding to it.
 */
#include "utilities/MusicPlayer.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "platform/dbus/Mpris.h"

#include "support/English.h"
#include "utilities/MusicFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrove;
using platform::PlayerState;

namespace {

const QString spotifyName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// Builds a player that did answer; answered is what sets it apart from silent(). Length and
// position are in seconds here, the unit parseSong passes on unchanged.
PlayerState state(const QString& bus, const QString& status, const QString& title = QStringLiteral("Song"))
{
    PlayerState s;
    s.busName = bus;
    s.answered = true;
    s.status = status;
    s.title = title;
    s.length = 200;
    s.position = 5;
    return s;
}

// A player that is on the bus but gave no answer: all but its name keeps the default, and
// readPlayers must report it as refused.
PlayerState silent(const QString& bus)
{
    PlayerState s;
    s.busName = bus;
    return s;
}

} // namespace

TEST(MusicSongs, TheSongShownFollowsWhichPlayerPlays)
{
    const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");
    const QString amarok = QStringLiteral("org.mpris.MediaPlayer2.amarok");
    struct Case {
        const char* name;
        QList<PlayerState> states; // sorted by bus name, as the platform hands them over
        QString app;               // empty: no song
        QString player;
        // True when some player in the list gave no answer, even if another one supplies the song.
        bool refused;
    };
    // The rows fix the order of choice: another player that plays, then Spotify if it plays, then
    // another player with a song, then a Spotify that doesn't play. So two paused players give
    // vlc, while a paused vlc loses to a playing Spotify. A stopped player has no song, and
    // neither has a title of blanks only. Spotify is known by its exact bus name, so ".instance7"
    // at the end makes it an ordinary "Music" player.
    const Case cases[] = {
        {"Spotify playing beats a paused player",
         {state(vlc, "Paused", "A"), state(spotifyName, "Playing", "B")},
         "Spotify",
         spotifyName,
         false},
        {"both paused: the other player comes first",
         {state(spotifyName, "Paused"), state(vlc, "Paused")},
         "Music",
         vlc,
         false},
        {"both playing: the other player comes first",
         {state(spotifyName, "Playing"), state(vlc, "Playing")},
         "Music",
         vlc,
         false},
        {"of the others, the first that plays", {state(amarok, "Paused"), state(vlc, "Playing")}, "Music", vlc, false},
        {"of the others, else the first with a song",
         {state(amarok, "Stopped"), state(vlc, "Paused")},
         "Music",
         vlc,
         false},
        {"only Spotify", {state(spotifyName, "Paused")}, "Spotify", spotifyName, false},
        {"a silent player and a stopped one", {state(spotifyName, "Stopped"), silent(vlc)}, "", "", true},
        {"a silent player beside a playing one",
         {silent(amarok), state(spotifyName, "Playing")},
         "Spotify",
         spotifyName,
         true},
        {"a track without a title", {state(vlc, "Playing", "   ")}, "", "", false},
        {"a name that only starts like Spotify's",
         {state(spotifyName + ".instance7", "Playing")},
         "Music",
         spotifyName + ".instance7",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayersReading reading = readPlayers(c.states);
        // Holds for silent and stopped players too: anyPlayer says that something is on the bus,
        // not that there is a song.
        EXPECT_TRUE(reading.anyPlayer);
        EXPECT_EQ(reading.refused, c.refused);
        // Whether there is a song has to match first; a row with an empty app expects none, and
        // then there is no app or player to compare.
        ASSERT_EQ(reading.song.has_value(), !c.app.isEmpty());
        if (reading.song) {
            EXPECT_EQ(reading.song->app, c.app);
            EXPECT_EQ(reading.song->player, c.player);
        }
    }
    // The empty list is the one input here that must give no player at all.
    EXPECT_FALSE(readPlayers({}).anyPlayer);
}

TEST(MusicSongs, ASongIsReadTrimmedWithItsArtOnlyFromKnownSchemes)
{
    PlayerState s = state(spotifyName, "Paused", QStringLiteral("  Hello  "));
    s.artist = QStringLiteral(" Adele ");
    // A player need not tell a length. The song then carries 0, and its position of 5 is kept as
    // it was read.
    s.length.reset();
    s.artUrl = QStringLiteral("https://i.example/cover.jpg");
    auto song = parseSong(s, QStringLiteral("Spotify"));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->title, QStringLiteral("Hello"));
    EXPECT_EQ(song->artist, QStringLiteral("Adele"));
    EXPECT_EQ(song->length, 0);
    EXPECT_EQ(song->position, 5);
    EXPECT_FALSE(song->playing);
    EXPECT_EQ(song->cover, QStringLiteral("https://i.example/cover.jpg"));
    // Plain http addresses pass the parser as well. Whether such a cover is fetched is decided
    // later, and the online tests show that it isn't.
    for (const char* art : {"file:///home/u/.cache/art.png", "http://i.example/c.png"}) {
        s.artUrl = QString::fromLatin1(art);
        EXPECT_EQ(parseSong(s, QStringLiteral("Music"))->cover, s.artUrl);
    }
    // An address with another scheme, or a bare path with none, costs the song only its cover:
    // parseSong still returns a song, which is why the result can be dereferenced here.
    for (const char* art : {"data:image/png;base64,AAAA", "/home/u/art.png", "ftp://x/y.png"}) {
        s.artUrl = QString::fromLatin1(art);
        EXPECT_FALSE(parseSong(s, QStringLiteral("Music"))->cover) << art;
    }
}

// The player against fake media players on a private bus: "Spotify" and another one.
class MusicPlayerOnBus : public kestrove::testing::EnglishInterface {
protected:
    // The order matters: the served players register their names on the bus, the settings read
    // from the defaults, and the player needs both the bus and the settings.
    void SetUp() override
    {
        EnglishInterface::SetUp();
        ASSERT_TRUE(bus.unavailable().isEmpty()) << bus.unavailable().toStdString();
        spotify = std::make_unique<test::ServedPlayer>(bus, spotifyName);
        other = std::make_unique<test::ServedPlayer>(bus, QStringLiteral("org.mpris.MediaPlayer2.vlc"));
        ASSERT_TRUE(spotify->registered && other->registered);
        settings = std::make_unique<Settings>(defaults);
        // The .invalid domain is reserved and never resolves, so a lyrics request sent by mistake
        // from these tests reaches no server.
        makePlayer(QUrl(QStringLiteral("https://lyrics.invalid")));
    }

    // Replaces any earlier player with one on a new bus connection. The online fixture calls this
    // a second time to point the lyrics address at its own server.
    void makePlayer(const QUrl& lyricsBase)
    {
        player = std::make_unique<MusicPlayer>(*settings, platform::makeMediaPlayers(bus.connect(), 1000), lyricsBase);
        // The clock belongs to the player object, so each new player needs it set again. It reads
        // now at every call, which lets a test advance time after the player was built.
        player->setClock([this] { return now; });
    }

    // Reads once and waits for the round to end.
    void readOnce()
    {
        // refreshSong only starts the round; the answers come in while the event loop runs inside
        // the wait. A failed assertion here leaves just this helper, with the test marked as
        // failed.
        player->refreshSong();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isBusy(); }, 5000));
    }

    // Changes one field in a copy of the preferences and writes the whole set back, so the other
    // preferences stay and the player hears of the change through Settings, as it would from the
    // settings window.
    void setOnline(bool on)
    {
        Prefs prefs = settings->prefs();
        prefs.onlineMusic = on;
        settings->setPrefs(prefs);
    }

    // Members are destroyed from the last to the first: the player goes before the settings it
    // refers to, those before their store, and the served players before the bus they are
    // registered on.
    test::PrivateBus bus;
    std::unique_ptr<test::ServedPlayer> spotify, other;
    MemorySettingsStore defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MusicPlayer> player;
    // Milliseconds. The starting value is of no importance; only the differences a test adds to it
    // count.
    qint64 now = 1000;
};

TEST_F(MusicPlayerOnBus, ReadsTheSongAndEstimatesThePositionBetweenReadings)
{
    // The served player speaks in microseconds, as MPRIS does, so 215'000'000 has to come out as
    // 215 seconds and the position of 10'000'000 as 10.
    spotify->player.setTrack(QStringLiteral("Rock & Roll"), QStringLiteral("Led Zeppelin"), QStringLiteral("IV"),
                             215'000'000, QStringLiteral("https://i.scdn.invalid/cover"));
    spotify->player.position = 10'000'000;
    other->player.status = QStringLiteral("Paused");
    other->player.setTrack(QStringLiteral("Other"), QStringLiteral("Someone"), {}, 100'000'000);

    player->startPolling();
    player->startPolling(); // a second start reads nothing more
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->isBusy(); }, 5000));
    EXPECT_TRUE(player->isPolling());
    // Two starts but one question: the second call neither began a round of its own nor queued
    // one.
    EXPECT_EQ(spotify->player.questions, 1);
    ASSERT_TRUE(player->song());
    const Song& song = *player->song();
    EXPECT_EQ(song.app, QStringLiteral("Spotify"));
    EXPECT_EQ(song.title, QStringLiteral("Rock & Roll"));
    EXPECT_EQ(song.artist, QStringLiteral("Led Zeppelin"));
    EXPECT_EQ(song.album, QStringLiteral("IV"));
    EXPECT_DOUBLE_EQ(song.length, 215);
    EXPECT_DOUBLE_EQ(song.position, 10);
    EXPECT_TRUE(song.playing);
    EXPECT_EQ(song.cover, QStringLiteral("https://i.scdn.invalid/cover"));
    EXPECT_FALSE(player->problem());
    // From here on only readOnce starts readings, so no poll can renew the position while the
    // clock is moved by hand.
    player->stopPolling();
    EXPECT_FALSE(player->isPolling());

    now += 3000;
    // The position read, 10, plus the 3 seconds the clock moved on. No new reading has happened.
    EXPECT_DOUBLE_EQ(player->currentPosition(), 13);
    now += 500'000;
    // 503 seconds have gone by since the reading, which would give 513; the estimate is cut to the
    // length of 215.
    EXPECT_DOUBLE_EQ(player->currentPosition(), 215); // never past the end

    // Paused: the read position stands however long ago it was read.
    spotify->player.status = QStringLiteral("Paused");
    spotify->player.position = 42'500'000;
    // The other player has to stop, because a paused one would be preferred to a paused Spotify.
    other->player.status = QStringLiteral("Stopped");
    readOnce();
    now += 10'000;
    EXPECT_EQ(player->song()->app, QStringLiteral("Spotify"));
    EXPECT_FALSE(player->song()->playing);
    EXPECT_DOUBLE_EQ(player->currentPosition(), 42.5);

    // A player that quits is gone at the next reading; with none left, nothing shows.
    spotify.reset();
    other.reset();
    readOnce();
    EXPECT_FALSE(player->song());
    EXPECT_FALSE(player->problem());
}

TEST_F(MusicPlayerOnBus, CommandsReachThePlayerOfTheSongAndAReadingFollows)
{
    spotify->player.status = QStringLiteral("Paused");
    spotify->player.setTrack(QStringLiteral("S"), QStringLiteral("A"), {}, 1'000'000);
    other->player.setTrack(QStringLiteral("O"), QStringLiteral("B"), {}, 1'000'000);

    // A command goes to the player of the current song, and before the first reading there is
    // none.
    player->sendCommand(platform::PlayerCommand::next); // no song yet: nothing is sent
    // Gives a command sent by mistake time to arrive. It would then stand first in the list
    // compared below and make that comparison fail.
    QTest::qWait(50);
    readOnce();
    ASSERT_TRUE(player->song());
    EXPECT_EQ(player->song()->title, QStringLiteral("O"));
    // Taken before the commands, so that any higher count afterwards comes from a reading that
    // followed them.
    const int asked = other->player.questions;

    // Sent back to back without waiting for one to be answered; they must still arrive in this
    // order.
    player->sendCommand(platform::PlayerCommand::next);
    player->sendCommand(platform::PlayerCommand::playPause);
    player->sendCommand(platform::PlayerCommand::previous);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->player.commands.size() == 3; }, 5000));
    EXPECT_EQ(other->player.commands, (QStringList{"Next", "PlayPause", "Previous"}));
    EXPECT_TRUE(spotify->player.commands.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->player.questions > asked && !player->isBusy(); }, 5000));
}

TEST_F(MusicPlayerOnBus, APlayerThatNeverAnswersGivesRefusedAndTheNextReadingStillRuns)
{
    // With Spotify gone no other player can supply a song, so the missing answer alone decides
    // what is shown.
    spotify.reset();
    other->player.silent = true;
    other->player.setTrack(QStringLiteral("Late"), {}, {}, 1'000'000);
    readOnce();
    EXPECT_FALSE(player->song());
    // The text is compared word for word, which works because the base fixture sets the interface
    // to English.
    EXPECT_EQ(player->problem(), QStringLiteral("Your music player did not answer."));

    // The round ended, so the next one asks again, and now gets its answer.
    other->player.silent = false;
    readOnce();
    // The served player counts a question even while silent: one from the first round, one from
    // this round.
    EXPECT_EQ(other->player.questions, 2);
    ASSERT_TRUE(player->song());
    EXPECT_EQ(player->song()->title, QStringLiteral("Late"));
    // A good answer also takes back the message left by the round before.
    EXPECT_FALSE(player->problem());

    // An error is a refusal too; a song from another player clears the message.
    other->player.failing = true;
    readOnce();
    EXPECT_FALSE(player->song());
    EXPECT_TRUE(player->problem());
}

TEST_F(MusicPlayerOnBus, ACoverAddressNamingAPipeIsNotRead)
{
    QTemporaryDir folder;
    const QString pipe = folder.filePath(QStringLiteral("art.png"));
    // Opening a pipe for reading normally blocks until somebody opens it for writing, so reading
    // this cover like an ordinary file would hold a worker thread for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // As a file address it passes the scheme check of parseSong, so it has to be turned down where
    // the file is read.
    spotify->player.setTrack(QStringLiteral("Piped"), {}, {}, 1'000'000, QUrl::fromLocalFile(pipe).toString());
    readOnce();
    ASSERT_EQ(player->song()->title, QStringLiteral("Piped"));
    // Nothing is left waiting on the pipe, which no program will ever write to.
    EXPECT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 3000));
    EXPECT_TRUE(player->cover().isNull());
}

// A round the platform never ends (a broken bus library, say) must not stop the polling.
TEST(MusicPlayer, ARoundThatNeverEndsIsGivenUp)
{
    struct Lost final : platform::MediaPlayers {
        int rounds = 0;
        // Counts the round and drops the callback unused, so from the player's side the answer
        // stays out for ever.
        void read(Read) override { ++rounds; }
        void tellPlayer(const QString&, platform::PlayerCommand, std::function<void()>) override {}
    };
    auto lost = std::make_unique<Lost>();
    // Ownership moves into the player below; this plain pointer stays valid for as long as the
    // player lives.
    Lost* players = lost.get();
    MemorySettingsStore defaults;
    Settings settings(defaults);
    MusicPlayer player(settings, std::move(lost), QUrl());
    player.refreshSong();
    player.refreshSong(); // skipped: the first is still out
    EXPECT_EQ(players->rounds, 1);
    EXPECT_TRUE(player.isBusy());
    // Nothing will ever answer, so only the player's own time limit can end the round, and it must
    // do so within these 8 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isBusy(); }, 8000));
    player.refreshSong();
    // The round given up no longer blocks: this call starts the second one, where the earlier
    // repeat was skipped.
    EXPECT_EQ(players->rounds, 2);
}

// The player with a lyrics and artwork server on 127.0.0.1.
class MusicPlayerOnline : public MusicPlayerOnBus {
protected:
    // The base fixture has already built a player with an unreachable lyrics address; once the
    // server is known to run, that player is replaced by one that asks the server.
    void SetUp() override
    {
        MusicPlayerOnBus::SetUp();
        ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
        makePlayer(server.base());
        // The local cover is 40 x 30 and the web cover 20 x 20, so a test can tell from the size
        // alone which of the two is shown.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        coverFile = folder.filePath(QStringLiteral("cover.png"));
        ASSERT_TRUE(picture.save(coverFile));
        QBuffer png;
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        picture.scaled(20, 20).save(&png, "PNG");
        webCover = png.data();
    }

    // Waits until no network reply of the player is out any more.
    bool networkQuiet()
    {
        // Qt makes each reply a child of its access manager until it is deleted, so an empty list
        // means that every reply has come in and was disposed of. Gives false if that takes over
        // 10 seconds.
        return QTest::qWaitFor([&] { return player->network().findChildren<QNetworkReply*>().isEmpty(); }, 10000);
    }

    test::HttpsServer server;
    QTemporaryDir folder;
    QString coverFile;
    QByteArray webCover;
};

TEST_F(MusicPlayerOnline, NothingLeavesTheComputerUntilOnlineMusicIsOnInTheSettings)
{
    // A reply is made of the body, a delay in milliseconds and a content type. Every path but the
    // picture's gets timed lyrics.
    server.answer = [this](const QUrl& url) -> test::HttpsServer::Reply {
        if (url.path() == QLatin1String("/art.png")) return {webCover, 0, "image/png"};
        return {R"({"syncedLyrics":"[00:01.00]One\n[00:02.00]Two"})"};
    };
    // A local cover is read at once, online music or not.
    other->player.setTrack(QStringLiteral("Local"), QStringLiteral("A"), {}, 60'000'000,
                           QUrl::fromLocalFile(coverFile).toString());
    spotify->player.status = QStringLiteral("Stopped");
    readOnce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->cover().isNull(); }, 5000));
    EXPECT_EQ(player->cover().size(), QSize(40, 30));
    EXPECT_FALSE(player->loading());

    // A Spotify song with a web cover gets nothing while online music is off.
    other->player.status = QStringLiteral("Stopped");
    spotify->player.status = QStringLiteral("Playing");
    // The length is 61.5 seconds on purpose: the lyrics request further down must carry it
    // rounded, as 62.
    spotify->player.setTrack(QStringLiteral("Web"), QStringLiteral("B"), QStringLiteral("C"), 61'500'000,
                             server.address(QStringLiteral("/art.png")));
    readOnce();
    ASSERT_EQ(player->song()->title, QStringLiteral("Web"));
    // The local cover of the song before must be gone too, not just the web cover left unfetched.
    EXPECT_TRUE(player->cover().isNull());
    EXPECT_TRUE(player->lyrics().isEmpty());
    EXPECT_FALSE(player->loading());

    // Switched on in the settings window (not the panel's button): the song on show gets its
    // lyrics and its cover.
    EXPECT_EQ(server.connections, 0) << "nothing reached the network while online music was off";
    setOnline(true);
    // Checked without running the event loop: the switch itself starts the loading for the song on
    // show, with no new reading of the player.
    EXPECT_TRUE(player->loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->lyrics().isEmpty() && !player->cover().isNull(); }, 10000));
    EXPECT_FALSE(player->loading());
    EXPECT_EQ(player->lyrics(), (QList<Lyric>{{1.0, "One"}, {2.0, "Two"}}));
    EXPECT_EQ(player->cover().size(), QSize(20, 20));
    // Exactly the two requests made after the switch: nothing went out before it. (How many
    // connections carry them is the network stack's choice: it may open a spare one.)
    ASSERT_EQ(server.requests.size(), 2);
    // The lyrics and the cover are asked for side by side, so either request may be the first; the
    // path tells them apart.
    QUrl lyrics = server.requests[0].path() == QLatin1String("/api/get") ? server.requests[0] : server.requests[1];
    EXPECT_EQ(QUrlQuery(lyrics).queryItemValue(QStringLiteral("track_name")), QStringLiteral("Web"));
    EXPECT_EQ(QUrlQuery(lyrics).queryItemValue(QStringLiteral("duration")), QStringLiteral("62"));
    EXPECT_TRUE(server.userAgents.contains("Kestrove"));
}

TEST_F(MusicPlayerOnline, ASongChangeDropsTheLateCoverAndLyricsOfTheOldSong)
{
    setOnline(true);
    // Both answers for the old song are held back by 1.5 seconds, while the new song's lyrics come
    // at once and so are in place when the late ones arrive.
    server.answer = [this](const QUrl& url) -> test::HttpsServer::Reply {
        const QString title = QUrlQuery(url).queryItemValue(QStringLiteral("track_name"));
        if (url.path() == QLatin1String("/slow-art.png")) return {webCover, 1500, "image/png"};
        if (title == QLatin1String("Old")) return {R"({"plainLyrics":"old words"})", 1500};
        return {R"({"plainLyrics":"new words"})"};
    };
    spotify->player.setTrack(QStringLiteral("Old"), QStringLiteral("A"), {}, 60'000'000,
                             server.address(QStringLiteral("/slow-art.png")));
    readOnce();
    ASSERT_EQ(player->song()->title, QStringLiteral("Old"));
    EXPECT_TRUE(player->loading());
    // Both old requests must have reached the server before the song changes, or there would be no
    // late answers to drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }, 5000));

    // The new cover is the local 40 x 30 picture, so a late web cover would show up as 20 x 20.
    spotify->player.setTrack(QStringLiteral("New"), QStringLiteral("A"), {}, 60'000'000,
                             QUrl::fromLocalFile(coverFile).toString());
    readOnce();
    ASSERT_EQ(player->song()->title, QStringLiteral("New"));
    ASSERT_TRUE(networkQuiet()); // the old song's slow replies have come in too
    QTest::qWait(50);
    // Plain lyrics carry no times, so the line comes with an empty one instead of 0.
    EXPECT_EQ(player->lyrics(), (QList<Lyric>{{std::nullopt, "new words"}}));
    EXPECT_EQ(player->cover().size(), QSize(40, 30));
    EXPECT_FALSE(player->loading());
}

// Covers come over https only, and neither a cover nor lyrics may be larger than their cap: an
// answer that is, counts as none.
TEST_F(MusicPlayerOnline, PlainHttpCoversAreNotFetchedAndOversizedAnswersCountAsNone)
{
    setOnline(true);
    QTcpServer plain;
    // Port 0 lets the system choose a free port, which the cover address below then names.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    int plainConnections = 0;
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] { ++plainConnections; });
    server.answer = [](const QUrl&) -> test::HttpsServer::Reply { return {R"({"plainLyrics":"words"})"}; };
    spotify->player.setTrack(QStringLiteral("Plain"), QStringLiteral("A"), {}, 60'000'000,
                             QStringLiteral("http://127.0.0.1:%1/art.png").arg(plain.serverPort()));
    readOnce();
    // The lyrics prove that the online path ran for this song, so a missing cover can't be put
    // down to online music being off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->lyrics().isEmpty(); }, 10000));
    ASSERT_TRUE(networkQuiet());
    QTest::qWait(100);
    EXPECT_EQ(plainConnections, 0);
    EXPECT_TRUE(player->cover().isNull());

    // A real picture and real lyrics, each a little over its cap.
    QImage big(2600, 2600, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x ^ y) % 256));
    QBuffer png;
    // In spite of its name the buffer receives a BMP, which is stored uncompressed: 2600 x 2600
    // pixels come to some 20 million bytes.
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.save(&png, "BMP"));
    // Guards the test's own premise: if the cap were raised above this picture, the test would
    // fail here and not pass without having tested anything.
    ASSERT_GT(png.data().size(), coverMaxBytes);
    // Valid JSON whose text alone is 10 bytes over the cap, so size is the only reason to turn it
    // down.
    const QByteArray huge = R"({"plainLyrics":")" + QByteArray(lyricsMaxBytes + 10, 'a') + R"("})";
    server.answer = [&](const QUrl& url) -> test::HttpsServer::Reply {
        if (url.path() == QLatin1String("/big.bmp")) return {png.data(), 0, "image/bmp"};
        return {huge};
    };
    spotify->player.setTrack(QStringLiteral("Big"), QStringLiteral("A"), {}, 60'000'000,
                             server.address(QStringLiteral("/big.bmp")));
    readOnce();
    ASSERT_EQ(player->song()->title, QStringLiteral("Big"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->loading(); }, 10000));
    ASSERT_TRUE(networkQuiet());
    // The "words" of the song before must not stay on show either when the new answer is dropped.
    EXPECT_TRUE(player->lyrics().isEmpty());
    EXPECT_TRUE(player->cover().isNull());
}
