#pragma once

#include "platform/dbus/Mpris.h"
#include "utilities/MusicLyrics.h"
#include "utilities/MusicSong.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kestrove {

class Settings;

// The model of the music mini-player. While polling it asks the desktop's media players every
// 1.5 s what they play, keeps the song it read with the moment it read it (the position shown
// in between is worked out from that moment, not asked for), loads the song's cover and, with
// online music allowed, its lyrics, and sends the transport commands. Main thread only.
class MusicPlayer final : public QObject {
    Q_OBJECT
public:
    // `lyricsBase` is the lyrics service's address (scheme and host).
    MusicPlayer(Settings& settings, std::unique_ptr<platform::MediaPlayers> players, QUrl lyricsBase,
                QObject* parent = nullptr);
    ~MusicPlayer() override;

    static constexpr int pollIntervalMs = 1500;

    const std::optional<Song>& song() const { return song_; }
    const QImage& cover() const { return cover_; } // null when there is none
    const QList<Lyric>& lyrics() const { return lyrics_; }
    const std::optional<QString>& problem() const { return problem_; }
    bool loading() const { return loading_; }
    bool isPolling() const { return timer_.isActive(); }
    bool isBusy() const { return busy_; }

    // Reads at once, then every 1.5 s; a second call while polling does nothing.
    void startPolling();
    void stopPolling();

    // One round of questions, skipped while the last one is still out.
    void refreshSong();

    // Stores one round's outcome; a new song drops the old cover and lyrics and loads its own.
    void applyReading(const std::optional<Song>& song, bool refused);

    // The position to show now: the read position, advanced by the time since while playing,
    // never past the song's length.
    double currentPosition() const;

    // Sends the command to the player of the current song and reads again once it answered.
    void sendCommand(platform::PlayerCommand command);

    // Loads the cover and, with online music allowed, the lyrics of `song`.
    void loadExtras(const Song& song);

    // The view's "Turn on": allows online music in the settings, which then loads what the
    // current song now may get.
    void turnOnOnlineMusic();

    // Milliseconds of a steady clock; a test can set its own before the first reading.
    void setClock(std::function<qint64()> clock);

    QNetworkAccessManager& network() { return *network_; }

Q_SIGNALS:
    // After any published field (song, cover, lyrics, problem, loading) changed.
    void changed();

private:
    void loadCover(const Song& song, bool online);
    void loadLyrics(const Song& song);
    void setCoverFor(const QString& key, const QImage& image);
    bool showing(const QString& key) const { return song_ && song_->key() == key; }
    void settingsChanged();

    Settings& settings_;
    std::unique_ptr<platform::MediaPlayers> players_;
    QUrl lyricsBase_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::function<qint64()> clock_;

    std::optional<Song> song_;
    QImage cover_;
    QList<Lyric> lyrics_;
    std::optional<QString> problem_;
    bool loading_ = false;

    QTimer timer_;
    QTimer watchdog_; // ends a round whose answer never came, so polling goes on
    bool busy_ = false;
    quint64 round_ = 0; // counts rounds, so that the answer of an abandoned one is dropped
    qint64 read_ = 0;   // the clock when song_ was stored
    bool online_ = false;
};

} // namespace kestrove
