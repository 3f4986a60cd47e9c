/*
 * Picks the one song to show from the states of all media players. readPlayers runs each state
 * through parseSong, which rejects those without a usable song, and then chooses by player and by
 * whether it is playing.
 */
#include "utilities/MusicSong.h"

namespace kestrove {

namespace {

const QString spotifyBusName = QStringLiteral("org.mpris.MediaPlayer2.spotify");

bool isArtAddress(const QString& url)
{
    return url.startsWith(QLatin1String("file://")) || url.startsWith(QLatin1String("https://")) ||
           url.startsWith(QLatin1String("http://"));
}

} // namespace

// The line breaks keep the fields apart, so title "AB" with artist "C" differs from "A" with "BC".
// Position and player are left out, so progress doesn't make it a new song.
QString Song::key() const
{
    return title + QLatin1Char('\n') + artist + QLatin1Char('\n') + album;
}

std::optional<Song> parseSong(const platform::PlayerState& state, const QString& app)
{
    if (!state.answered || state.status == QLatin1String("Stopped")) return std::nullopt;
    Song song;
    song.title = state.title.trimmed();
    if (song.title.isEmpty()) return std::nullopt;
    song.app = app;
    song.artist = state.artist.trimmed();
    song.album = state.album.trimmed();
    // With an unknown length of 0, MusicPlayer::currentPosition stays at 0 too, as it never passes
    // the length.
    song.length = state.length.value_or(0);
    song.position = state.position.value_or(0);
    song.playing = state.status == QLatin1String("Playing");
    const QString art = state.artUrl.trimmed();
    if (isArtAddress(art)) song.cover = art;
    song.player = state.busName;
    return song;
}

PlayersReading readPlayers(const QList<platform::PlayerState>& states)
{
    PlayersReading reading;
    reading.anyPlayer = !states.isEmpty();
    std::optional<Song> music, firstOther, spotify;
    for (const platform::PlayerState& state : states) {
        // One silent player sets this even if another gives a song; MusicPlayer::applyReading then
        // ignores it.
        if (!state.answered) reading.refused = true;
        if (state.busName == spotifyBusName) {
            spotify = parseSong(state, QString::fromLatin1(spotifyApp));
            continue;
        }
        const auto song = parseSong(state, QString::fromLatin1(musicApp));
        if (!song) continue;
        if (!firstOther) firstOther = song;
        if (!music && song->playing) music = song;
    }
    if (!music) music = firstOther;
    // Playing beats paused, and on a tie the other players beat Spotify: a paused song elsewhere
    // gives way to Spotify only while Spotify plays.
    if (music && music->playing)
        reading.song = music;
    else if (spotify && spotify->playing)
        reading.song = spotify;
    else
        reading.song = music ? music : spotify;
    return reading;
}

} // namespace kestrove
