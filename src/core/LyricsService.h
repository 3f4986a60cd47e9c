#pragma once

// The host of the lyrics web service is a build setting (cmake -DKESTROVE_LYRICS_HOST=...),
// so the address the music player queries and the notice that names it can never disagree.
// The service is always reached over https: the scheme is not part of the setting.
#ifndef KESTROVE_LYRICS_HOST
#error "KESTROVE_LYRICS_HOST is set by CMakeLists.txt"
#endif

namespace kestrove {

inline constexpr char lyricsHost[] = KESTROVE_LYRICS_HOST;
inline constexpr char lyricsBaseAddress[] = "https://" KESTROVE_LYRICS_HOST;

// Shown beside the switch that lets the music player go online; pass it through localize.
inline constexpr char lyricsNotice[] =
    "This sends the song's name, artist, album and length to " KESTROVE_LYRICS_HOST ".";

} // namespace kestrove
