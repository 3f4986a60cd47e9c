#pragma once

#include "utilities/MusicSong.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace kestrove {

// One line of lyrics; `time` is where it begins, in seconds, none for untimed lyrics.
struct Lyric {
    std::optional<double> time;
    QString text;

    bool operator==(const Lyric&) const = default;
};

// How long the lyrics service may take to answer.
inline constexpr int lyricsTimeoutMs = 12000;

// The most a lyrics answer and a cover may weigh: a larger answer is cut off and counts as a
// failed one, so that a server can't fill the memory.
inline constexpr qint64 lyricsMaxBytes = qint64(1) << 20;
inline constexpr qint64 coverMaxBytes = qint64(16) << 20;

// Aborts `reply` as soon as its body is announced or received larger than `limit` bytes; it
// then finishes with QNetworkReply::OperationCanceledError.
void capReply(QNetworkReply* reply, qint64 limit);

// The request for `song`'s lyrics on the service at `base` (scheme and host): GET /api/get with
// track_name, artist_name, album_name and duration (the length rounded to whole seconds,
// halves away from zero). Every value is fully percent-encoded, so "&", "=", "+" and "#" in a
// title stay part of it. None when `base` is not an https address, or when the length is not
// a finite number (no whole second stands for it, and the service matches on it).
std::optional<QNetworkRequest> lyricsRequest(const Song& song, const QUrl& base);

// The timed lines of synced lyrics, one per time tag ([mm:ss] or [mm:ss.xx]), in the order
// met; the text without its tags, trimmed of spaces and tabs. Lines without a time tag give
// nothing.
QList<Lyric> parseSyncedLyrics(const QStringList& lines);

// The lines of one reply of the service: its synced lyrics sorted by time (equal times keep
// their order), else its plain lyrics line by line, untimed and unchanged. Empty for a body
// that is not a JSON object, for a key whose value is neither text nor null, and for a reply
// without lyrics.
QList<Lyric> lyricsFromAnswer(const QByteArray& body);

// Sends `request` with `network` and hands the lines of the reply to `done`, on `context`'s
// thread and only while `context` lives. Every failure (no connection, a refused certificate,
// the time-out, an answer over lyricsMaxBytes) ends in empty lines; the HTTP status is not
// looked at.
void fetchLyrics(QNetworkAccessManager& network, const QNetworkRequest& request, QObject* context,
                 std::function<void(const QList<Lyric>&)> done);

} // namespace kestrove
