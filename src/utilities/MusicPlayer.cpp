#include "utilities/MusicPlayer.h"

#include "core/Settings.h"
#include "core/Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace kestrove {

namespace {

// A round asks the bus for its players and then the players, each with its own time-out; a
// round still out after this long is given up for lost.
constexpr int roundLimitMs = 5000;

constexpr int coverTimeoutMs = 12000;

qint64 steadyNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

// Only a regular file: the address comes from another program, and reading a pipe or a device
// it names could block for ever.
QImage readImageFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

MusicPlayer::MusicPlayer(Settings& settings, std::unique_ptr<platform::MediaPlayers> players, QUrl lyricsBase,
                         QObject* parent)
    : QObject(parent),
      settings_(settings),
      players_(std::move(players)),
      lyricsBase_(std::move(lyricsBase)),
      network_(std::make_unique<QNetworkAccessManager>()),
      clock_(steadyNow),
      online_(settings.prefs().onlineMusic)
{
    timer_.setInterval(pollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &MusicPlayer::refreshSong);
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(roundLimitMs);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        ++round_;
        busy_ = false;
    });
    connect(&settings_, &Settings::changed, this, &MusicPlayer::settingsChanged);
}

MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::setClock(std::function<qint64()> clock)
{
    clock_ = std::move(clock);
}

void MusicPlayer::startPolling()
{
    if (timer_.isActive()) return;
    refreshSong();
    timer_.start();
}

void MusicPlayer::stopPolling()
{
    timer_.stop();
}

void MusicPlayer::refreshSong()
{
    if (busy_) return;
    busy_ = true;
    const quint64 round = ++round_;
    watchdog_.start();
    QPointer<MusicPlayer> self(this);
    players_->read([self, round](const QList<platform::PlayerState>& states) {
        MusicPlayer* player = self.data();
        if (!player || round != player->round_) return;
        player->watchdog_.stop();
        const PlayersReading reading = readPlayers(states);
        if (!reading.anyPlayer) {
            player->busy_ = false;
            player->song_.reset();
            player->cover_ = QImage();
            player->lyrics_.clear();
            player->problem_.reset();
            Q_EMIT player->changed();
            return;
        }
        player->applyReading(reading.song, reading.refused);
    });
}

void MusicPlayer::applyReading(const std::optional<Song>& song, bool refused)
{
    busy_ = false;
    if (song || !refused)
        problem_.reset();
    else
        problem_ = localize("Your music player did not answer.");
    const QString oldKey = song_ ? song_->key() : QString();
    const bool sameSong = song.has_value() == song_.has_value() && (!song || song->key() == oldKey);
    read_ = clock_();
    song_ = song;
    if (!sameSong) {
        cover_ = QImage();
        lyrics_.clear();
        if (song_) loadExtras(*song_);
    }
    Q_EMIT changed();
}

double MusicPlayer::currentPosition() const
{
    if (!song_) return 0;
    const double since = song_->playing ? double(clock_() - read_) / 1000.0 : 0.0;
    return std::min(song_->position + since, song_->length);
}

void MusicPlayer::sendCommand(platform::PlayerCommand command)
{
    if (!song_) return;
    QPointer<MusicPlayer> self(this);
    players_->tellPlayer(song_->player, command, [self] {
        if (self) self->refreshSong();
    });
}

void MusicPlayer::loadExtras(const Song& song)
{
    const bool online = settings_.prefs().onlineMusic;
    loadCover(song, online);
    if (online) {
        loading_ = true;
        loadLyrics(song);
    }
}

void MusicPlayer::loadCover(const Song& song, bool online)
{
    const QString key = song.key();
    const QUrl address = song.cover ? QUrl(*song.cover, QUrl::StrictMode) : QUrl();
    if (address.isLocalFile()) {
        // The file the player names is read right away, and off the main thread: it may lie on
        // a slow disk.
        QPointer<MusicPlayer> self(this);
        QtConcurrent::run(readImageFile, address.toLocalFile()).then(this, [self, key](const QImage& image) {
            if (self) self->setCoverFor(key, image);
        });
        return;
    }
    // Only over https: a plain http fetch would tell the network what is playing.
    const bool web = address.isValid() && address.scheme() == QLatin1String("https");
    if (!online || !web) {
        setCoverFor(key, QImage());
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(coverTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    capReply(reply, coverMaxBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        // A cut-off answer may still decode as the top of a picture.
        const bool cut = reply->error() == QNetworkReply::OperationCanceledError;
        setCoverFor(key, cut ? QImage() : QImage::fromData(reply->readAll()));
    });
}

void MusicPlayer::setCoverFor(const QString& key, const QImage& image)
{
    if (!showing(key)) return;
    cover_ = image;
    Q_EMIT changed();
}

void MusicPlayer::loadLyrics(const Song& song)
{
    const QString key = song.key();
    const auto request = lyricsRequest(song, lyricsBase_);
    const auto store = [this, key](const QList<Lyric>& lines) {
        // A reply for a song no longer shown is dropped; the load of the song now shown
        // clears `loading`.
        if (!showing(key)) return;
        lyrics_ = lines;
        loading_ = false;
        Q_EMIT changed();
    };
    if (!request) {
        // Stored on the next turn of the event loop, like any answer.
        QMetaObject::invokeMethod(
            this, [store] { store({}); }, Qt::QueuedConnection);
        return;
    }
    fetchLyrics(*network_, *request, this, store);
}

void MusicPlayer::turnOnOnlineMusic()
{
    Prefs prefs = settings_.prefs();
    prefs.onlineMusic = true;
    settings_.setPrefs(prefs);
}

void MusicPlayer::settingsChanged()
{
    const bool online = settings_.prefs().onlineMusic;
    const bool turnedOn = online && !online_;
    online_ = online;
    // Wherever online music was allowed, in the panel or in the settings window, the song on
    // show gets what it may now load.
    if (turnedOn && song_) {
        lyrics_.clear();
        loadExtras(*song_);
        Q_EMIT changed();
    }
}

} // namespace kestrove
