/*
 * Checks the lyrics functions from the request to the finished lines: a song becomes a request,
 * the answer's JSON becomes timed or untimed lines, and a fetch joins the two over the network.
 * The first three tests call the functions directly and need no server. The last one runs them
 * against a local https server whose reply depends on the track name in the request, and waits in
 * the event loop for the callback. Failures of many kinds are expected to end the same way, in an
 * empty list.
 */
#include "utilities/MusicLyrics.h"

#include "utilities/MusicFixtures.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrove;

namespace {

// Serves only for building requests and is never contacted; the fetching test takes its address
// from its own server.
const QUrl base(QStringLiteral("https://lyrics.example"));

Song songOf(const QString& title, const QString& artist, const QString& album, double length)
{
    Song song;
    song.app = QStringLiteral("Music");
    song.title = title;
    song.artist = artist;
    song.album = album;
    song.length = length;
    return song;
}

} // namespace

// The length is rounded to the nearest second with halves going away from zero: 245.5 gives 246,
// 0.5 gives 1 and -2.5 gives -3. Truncating would give 245, 0 and -2. The titles contain
// characters that mean something in a query, such as &, =, + and #, which would split or cut the
// value if they were left unescaped.
TEST(MusicLyrics, TheRequestCarriesEachValueWholeAndTheLengthInWholeSeconds)
{
    struct Case {
        QString title, artist, album;
        double length;
        const char* duration;
        const char* encodedTitle; // as it must appear in the query
    };
    const Case cases[] = {
        {"Rock & Roll", "Led Zeppelin", "IV", 220.2, "220", "Rock%20%26%20Roll"},
        {"a=b", "x", "", 245.5, "246", "a%3Db"},
        {"C++ #1", "y", "z", 245.4, "245", "C%2B%2B%20%231"},
        {"Şarkı söyle", "Barış Manço", "Ölümsüzler", 0.5, "1", "%C5%9Eark%C4%B1%20s%C3%B6yle"},
        {"100% %41", "", "", -2.5, "-3", "100%25%20%2541"},
        {"Plain", "", "", 0, "0", "Plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const auto request = lyricsRequest(songOf(c.title, c.artist, c.album, c.length), base);
        ASSERT_TRUE(request);
        const QUrl url = request->url();
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), QStringLiteral("lyrics.example"));
        EXPECT_EQ(url.path(), QStringLiteral("/api/get"));
        // The encoded form is compared first because decoding would hide a wrong escape. Ending
        // the expected text with "&artist_name=" also proves that nothing follows the title inside
        // its value.
        const QString query = url.query(QUrl::FullyEncoded);
        EXPECT_TRUE(query.startsWith(QStringLiteral("track_name=") + QString::fromLatin1(c.encodedTitle) +
                                     QStringLiteral("&artist_name=")))
            << query.toStdString();
        // Decoding must give back the same texts in the same order. An empty artist or album stays
        // in the query as an empty value and is not dropped.
        const QUrlQuery items(url);
        EXPECT_EQ(items.queryItems(QUrl::FullyDecoded),
                  (QList<QPair<QString, QString>>{{"track_name", c.title},
                                                  {"artist_name", c.artist},
                                                  {"album_name", c.album},
                                                  {"duration", QString::fromLatin1(c.duration)}}));
        EXPECT_EQ(request->transferTimeout(), 12000);
        EXPECT_EQ(request->header(QNetworkRequest::UserAgentHeader).toString(), QStringLiteral("Kestrove"));
    }

    // No whole second stands for a length that is not a number, and only https is used.
    for (const double length :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(lyricsRequest(songOf("T", "", "", length), base)) << length;
    for (const char* address : {"http://lyrics.example", "ftp://lyrics.example", "lyrics.example", ""})
        EXPECT_FALSE(lyricsRequest(songOf("T", "", "", 10), QUrl(QString::fromLatin1(address)))) << address;
    // Only the scheme, host and port of the base survive; its path, query and fragment are
    // replaced.
    EXPECT_EQ(lyricsRequest(songOf("T", "", "", 1), QUrl(QStringLiteral("https://h.example:8443/old?x=1#f")))
                  ->url()
                  .toString(),
              QStringLiteral("https://h.example:8443/api/get?track_name=T&artist_name=&album_name=&duration=1"));
}

// A tag is minutes and seconds, so 01:02 gives 1 * 60 + 2 = 62 and 10:00.123 gives 600.123.
// Several tags before one text give one line for each tag. A tag with nothing after it still
// counts, as a line with empty text, while a line without a readable time gives nothing.
TEST(MusicLyrics, SyncedLinesAreReadFromTheirTimeTags)
{
    struct Case {
        const char* line;
        QList<Lyric> lines;
    };
    const Case cases[] = {
        {"[00:12.50]Hello", {{12.5, "Hello"}}},
        {"[01:02]Sixty-two", {{62.0, "Sixty-two"}}},
        {"[00:01.00][00:30.25]Twice", {{1.0, "Twice"}, {30.25, "Twice"}}},
        {"[00:03.00] \t Spaced out \t", {{3.0, "Spaced out"}}},
        {"[00:04.00]", {{4.0, ""}}},
        {"[10:00.123]Late", {{600.123, "Late"}}},
        {"[ar:Somebody]", {}},
        {"", {}},
        {"No tag at all", {}},
        {"[00:xx]Broken tag", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSyncedLyrics({QString::fromUtf8(c.line)}), c.lines) << c.line;
}

TEST(MusicLyrics, AnAnswerGivesItsSyncedLinesInTimeOrderElseItsPlainLines)
{
    struct Case {
        const char* name;
        QByteArray body;
        QList<Lyric> lines;
    };
    // Synced text is trimmed, down to the \r before a line break, but plain text keeps its blank
    // lines and outer spaces. A value of the wrong type spoils the whole answer: with plainLyrics
    // set to 7, even the valid synced line is not used.
    const Case cases[] = {
        {"out of order, equal times keep their order",
         R"({"syncedLyrics":"[ti:x]\n[00:09.00]C\n[00:02.00]A\n[00:05.00]B1\r\n[00:05.00]B2","plainLyrics":"ignored"})",
         {{2.0, "A"}, {5.0, "B1"}, {5.0, "B2"}, {9.0, "C"}}},
        {"empty synced text, three plain lines",
         R"({"syncedLyrics":"","plainLyrics":"one\n\n  three "})",
         {{std::nullopt, "one"}, {std::nullopt, ""}, {std::nullopt, "  three "}}},
        {"synced text without a time tag falls back",
         R"({"syncedLyrics":"[ar:x]","plainLyrics":"only"})",
         {{std::nullopt, "only"}}},
        {"both null", R"({"syncedLyrics":null,"plainLyrics":null,"id":3})", {}},
        {"keys missing", R"({"name":"x"})", {}},
        {"a number where text belongs", R"({"syncedLyrics":"[00:01.00]a","plainLyrics":7})", {}},
        {"not an object", R"(["[00:01.00]a"])", {}},
        {"not JSON", "<html>502</html>", {}},
        {"empty body", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lyricsFromAnswer(c.body), c.lines) << c.name;
}

TEST(MusicLyrics, FetchingFromTheServiceEndsInLinesOrNone)
{
    test::HttpsServer server;
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    // The track name chooses the reply. The slow one takes 3000 ms, far longer than the 300 ms its
    // fetch allows, and a name not listed here gets JSON that breaks off in the middle.
    server.answer = [](const QUrl& url) -> test::HttpsServer::Reply {
        const QString title = QUrlQuery(url).queryItemValue(QStringLiteral("track_name"));
        if (title == QLatin1String("synced")) return {R"({"syncedLyrics":"[00:02.00]B\n[00:01.00]A"})"};
        if (title == QLatin1String("plain")) return {R"({"syncedLyrics":null,"plainLyrics":"x\ny"})"};
        if (title == QLatin1String("slow")) return {R"({"plainLyrics":"too late"})", 3000};
        return {"{\"syncedLyrics\": [", 0, "text/plain"};
    };
    QNetworkAccessManager network;
    QObject context;
    // Runs one fetch to its end. If the callback never comes, a line reading "(no answer)" is
    // returned, so that silence cannot pass for the empty list the failing cases expect.
    const auto fetch = [&](const char* title, int timeoutMs = lyricsTimeoutMs) {
        auto request = lyricsRequest(songOf(QString::fromLatin1(title), "", "", 100), server.base());
        EXPECT_TRUE(request);
        request->setTransferTimeout(timeoutMs);
        std::optional<QList<Lyric>> result;
        fetchLyrics(network, *request, &context, [&](const QList<Lyric>& lines) { result = lines; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000)) << title;
        return result.value_or(QList<Lyric>{{0.0, "(no answer)"}});
    };
    EXPECT_EQ(fetch("synced"), (QList<Lyric>{{1.0, "A"}, {2.0, "B"}}));
    EXPECT_EQ(fetch("plain"), (QList<Lyric>{{std::nullopt, "x"}, {std::nullopt, "y"}}));
    EXPECT_EQ(fetch("malformed"), QList<Lyric>{});
    EXPECT_EQ(fetch("slow", 300), QList<Lyric>{}); // the time-out ends it, with nothing
    EXPECT_EQ(server.userAgents.value(0), QByteArray("Kestrove"));

    // A server whose certificate nobody vouches for gets no song: the fetch fails as a whole.
    // (Port 1 on 127.0.0.1 takes no connection at all.)
    auto nowhere = lyricsRequest(songOf("synced", "", "", 100), QUrl(QStringLiteral("https://127.0.0.1:1")));
    // Stays unset until the callback runs, which tells a fetch that ended with no lines from one
    // that never ended.
    std::optional<QList<Lyric>> result;
    fetchLyrics(network, *nowhere, &context, [&](const QList<Lyric>& lines) { result = lines; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    EXPECT_TRUE(result->isEmpty());
}
