#pragma once

#include "platform/dbus/Mpris.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrove {

// One reading of what a player is playing. Times are in seconds.
struct Song {
    QString app;   // "Music" or "Spotify"
    QString title; // never empty
    QString artist;
    QString album;
    double length = 0;   // 0 when the player gave no number
    double position = 0; // at the moment of reading; 0 when the player gave no number
    bool playing = false;
    std::optional<QString> cover; // the artwork address: file:, http: or https:
    QString player;               // the bus name of the player that gave it, for its commands

    // Tells a new song from the same song read again, whichever player plays it.
    QString key() const;

    bool operator==(const Song&) const = default;
};

// The name of the player whose bus name is org.mpris.MediaPlayer2.spotify.
inline constexpr char spotifyApp[] = "Spotify";
// Every other player.
inline constexpr char musicApp[] = "Music";

// The song a player's state describes: none while it is stopped, when it did not answer or
// when its track has no title.
std::optional<Song> parseSong(const platform::PlayerState& state, const QString& app);

// What one round of questions to the players comes to.
struct PlayersReading {
    bool anyPlayer = false;   // at least one player is on the bus
    std::optional<Song> song; // the song to show
    bool refused = false;     // at least one player did not answer
};

// Picks the song to show from every player found. "Spotify" is the player named
// org.mpris.MediaPlayer2.spotify; "Music" is, among all the others in the order of their bus
// names, the first that is playing, else the first that has a song. Of the two, the one that
// is playing wins, Music when both are; when neither is, Music's song, else Spotify's.
PlayersReading readPlayers(const QList<platform::PlayerState>& states);

} // namespace kestrove
