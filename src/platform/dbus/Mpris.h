#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// What one media player on the session bus (org.mpris.MediaPlayer2.*) said in one round of
// questions. Numbers are in seconds; absent when the player gave none or gave something that
// is not a number.
struct PlayerState {
    QString busName;
    bool answered = false; // false: it replied with an error or not within the time-out
    QString status;        // "Playing", "Paused" or "Stopped", as the player wrote it
    QString title;
    QString artist; // several artists joined with ", "
    QString album;
    QString artUrl;
    std::optional<double> length;
    std::optional<double> position;
};

enum class PlayerCommand { previous, playPause, next };

// The desktop's media players. Every question is asynchronous and has its own time-out, so a
// player that hangs can neither block the caller nor keep a round from ending.
class MediaPlayers {
public:
    virtual ~MediaPlayers() = default;

    using Read = std::function<void(const QList<PlayerState>&)>;

    // One round: lists the players on the bus, then asks each for its playback status,
    // metadata and position at the same time. `done` runs exactly once, later, on the calling
    // thread's event loop, with every player found, sorted by bus name (empty when none runs
    // or the bus can't be reached).
    virtual void read(Read done) = 0;

    // Sends a transport command to the player that owns `busName`. `done` runs once the player
    // answered, failed or timed out; the outcome itself is not reported.
    virtual void tellPlayer(const QString& busName, PlayerCommand command, std::function<void()> done) = 0;
};

// The players on `bus` (the session bus in the app, a private bus in tests); each call waits
// at most `timeoutMs`.
std::unique_ptr<MediaPlayers> makeMediaPlayers(const QDBusConnection& bus, int timeoutMs = 1000);
// The same on the session bus.
std::unique_ptr<MediaPlayers> makeMediaPlayers();

} // namespace kestrove::platform
