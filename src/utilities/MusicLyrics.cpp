/*
 * Builds the web request for a song's lyrics, sends it and turns the JSON reply into a list of
 * lines. lyricsRequest makes the request or refuses, and fetchLyrics sends it with a size cap and
 * passes the body to lyricsFromAnswer. That prefers synced lyrics, which go through splitLines and
 * parseSyncedLyrics and are then sorted, and falls back to plain lines without times. Nothing is
 * kept between calls apart from two compiled patterns, and failures come out as an empty list or
 * no request.
 */
#include "utilities/MusicLyrics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrove {

namespace {

// Minutes and seconds are plain digit runs, the seconds with an optional fraction, so "[01:23.5]"
// matches. A tag such as "[ar:Name]" does not and stays in the text.
const QRegularExpression& timeTag()
{
    static const QRegularExpression tag(QStringLiteral(R"(\[(\d+):(\d+(?:\.\d+)?)\])"));
    return tag;
}

// QString::trimmed would also strip other white space, such as a no-break space; here that stays
// part of the line.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// Every time tag of one line, each with the line's text.
QList<Lyric> lyricsFromMatches(QRegularExpressionMatchIterator matches, const QString& text)
{
    QList<Lyric> lines;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        bool minutesRead = false, secondsRead = false;
        const double minutes = match.captured(1).toDouble(&minutesRead);
        const double seconds = match.captured(2).toDouble(&secondsRead);
        // A digit run too long for a double fails to convert and only its own tag is skipped.
        // "[00:10][01:05.5]La" gives "La" twice, at 10 and at 65.5 seconds.
        if (minutesRead && secondsRead) lines << Lyric{minutes * 60 + seconds, text};
    }
    return lines;
}

// "\n", "\r\n" and a lone "\r" all end a line.
QStringList splitLines(const QString& text)
{
    // "\r\n" has to come first in the pattern, or a Windows line end would count as two breaks and
    // add a blank line.
    static const QRegularExpression newline(QStringLiteral("\r\n|\n|\r"));
    return text.split(newline);
}

} // namespace

std::optional<QNetworkRequest> lyricsRequest(const Song& song, const QUrl& base)
{
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) return std::nullopt;
    if (!std::isfinite(song.length)) return std::nullopt;
    const double rounded = std::round(song.length); // halves away from zero
    // Half the qint64 range leaves ample room, so the cast to qint64 below can't overflow, which
    // would be undefined behaviour.
    if (std::fabs(rounded) > double(std::numeric_limits<qint64>::max() / 2)) return std::nullopt;

    // The values go in already encoded: left to QUrlQuery, a "+" would stay a plus sign (a
    // blank to most servers) and "%41" in a title would be read as an escape.
    const auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("track_name"), encoded(song.title));
    query.addQueryItem(QStringLiteral("artist_name"), encoded(song.artist));
    query.addQueryItem(QStringLiteral("album_name"), encoded(song.album));
    query.addQueryItem(QStringLiteral("duration"), QString::number(qint64(rounded)));

    // Only path, query and fragment are replaced; the scheme, host and any port of the base stay.
    QUrl url = base;
    url.setPath(QStringLiteral("/api/get"));
    url.setQuery(query);
    url.setFragment({});
    if (!url.isValid()) return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(lyricsTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kestrove"));
    return request;
}

QList<Lyric> parseSyncedLyrics(const QStringList& lines)
{
    QList<Lyric> result;
    for (const QString& line : lines) {
        QString text = line;
        // The tags are cut from a copy, because globalMatch below still needs them in the line
        // itself.
        text.remove(timeTag());
        result << lyricsFromMatches(timeTag().globalMatch(line), trimSpacesAndTabs(text));
    }
    return result;
}

QList<Lyric> lyricsFromAnswer(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    const QJsonObject answer = document.object();
    const QJsonValue synced = answer.value(QStringLiteral("syncedLyrics"));
    const QJsonValue plain = answer.value(QStringLiteral("plainLyrics"));
    for (const QJsonValue& value : {synced, plain})
        if (!value.isUndefined() && !value.isNull() && !value.isString()) return {};

    // A missing or null value reads as an empty string, which splits into one line without a tag
    // and so gives no timed lines.
    QList<Lyric> timed = parseSyncedLyrics(splitLines(synced.toString()));
    // Reading the time without a check is fine here, as parseSyncedLyrics sets one on every line
    // it returns. Sorting is needed because a line with several tags puts its later repeats next
    // to the first.
    std::stable_sort(timed.begin(), timed.end(), [](const Lyric& a, const Lyric& b) { return *a.time < *b.time; });
    if (!timed.isEmpty()) return timed;

    const QString plainText = plain.toString();
    // Splitting an empty string gives one empty line, which would pass for lyrics without this
    // check.
    if (plainText.isEmpty()) return {};
    QList<Lyric> untimed;
    for (const QString& line : splitLines(plainText)) untimed << Lyric{std::nullopt, line};
    return untimed;
}

void capReply(QNetworkReply* reply, qint64 limit)
{
    // The total is -1 while the server has not announced a size, so the bytes received are checked
    // as well. With the reply as context, the connection ends when the reply does.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) reply->abort();
    });
}

void fetchLyrics(QNetworkAccessManager& network, const QNetworkRequest& request, QObject* context,
                 std::function<void(const QList<Lyric>&)> done)
{
    QNetworkReply* reply = network.get(request);
    capReply(reply, lyricsMaxBytes);
    QPointer<QObject> alive(context);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, alive, done = std::move(done)] {
        reply->deleteLater();
        if (!alive) return;
        // An error that still carries a body (a 404 with JSON) is read like any other answer;
        // a transport failure has no body and so no lines.
        const bool transportFailed = reply->error() == QNetworkReply::OperationCanceledError ||
                                     (reply->error() != QNetworkReply::NoError &&
                                      reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull());
        // A reply aborted by the cap or the time-out may already have a status and half a body, so
        // cancellation counts as a failure whatever the status; half a body is never parsed.
        done(transportFailed ? QList<Lyric>{} : lyricsFromAnswer(reply->readAll()));
    });
}

} // namespace kestrove
