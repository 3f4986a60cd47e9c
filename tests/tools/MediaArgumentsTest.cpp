/*
 * Checks the exact ffmpeg argument lists built for exports, smaller copies, size-bound fits, GIFs
 * and compositions. No ffmpeg runs and no media is opened, so paths such as /in/a.mov need not
 * exist. Each test describes its sources with hand-filled MediaInfo values, calls an argument
 * builder and compares the whole list or a slice found by searching for an option. Order is part
 * of what is checked, because ffmpeg applies options to the next input or output named after them.
 */
#include "tools/MediaArguments.h"
#include "platform/media/FfmpegCommand.h"

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// The picture is stored as 1920 × 1080 but shown as 1080 × 1920 because of the 90 degree rotation,
// so tests can tell the coded size from the upright one. The stream indexes 0 and 1 come back in
// the arguments as 0:0 and 0:1.
platform::MediaInfo phoneVideo()
{
    platform::MediaInfo info;
    info.duration = 10;
    platform::VideoStreamInfo video;
    video.index = 0;
    video.width = 1920;
    video.height = 1080;
    video.rotation = 90;
    video.frameRate = 29.97;
    info.video = video;
    platform::AudioStreamInfo audio;
    audio.index = 1;
    // This rate lies above 48000, which is what brings "-ar 48000" into the expected export lists.
    audio.sampleRate = 96000;
    audio.channels = 2;
    info.audio = audio;
    return info;
}

// Every command begins with these. "-n" makes ffmpeg stop rather than overwrite an existing
// output, and "-progress pipe:1" sends progress to standard output.
const QStringList head{"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-n", "-progress", "pipe:1"};

// The whitelists must come before "-i" to apply to this input. The "file:" prefix keeps a path
// that holds a colon from being taken for another protocol.
QStringList input(const QString& path)
{
    return {"-protocol_whitelist", "file", "-format_whitelist", platform::ffmpeg::mediaFormatWhitelist(), "-i",
            "file:" + path};
}

} // namespace

TEST(MediaArguments, ExportsCopyOrEncodeTheStreams)
{
    const platform::MediaInfo info = phoneVideo();
    // Start and end, not start and length: the expected list seeks to 1.5 and copies 4.25 - 1.5 =
    // 2.75 seconds.
    const auto span = TimeSpan::fromSeconds(1.5, 4.25);
    // The input helper can't be used here, since "-ss" has to stand between the whitelists and
    // "-i" to seek in the source. The question marks in the maps let a source without a picture or
    // without sound pass.
    EXPECT_EQ(exportArguments("/in/a.mov", info, ExportPreset::passthrough, Container::mov, span, "/t/x.mov"),
              (head +
               QStringList{"-protocol_whitelist", "file", "-format_whitelist", platform::ffmpeg::mediaFormatWhitelist(),
                           "-ss", "1.5", "-i", "file:/in/a.mov"} +
               QStringList{"-map", "0:V?", "-map", "0:a?", "-c", "copy", "-t", "2.75", "-movflags", "+faststart", "-f",
                           "mov", "file:/t/x.mov"}));
    // The decoder turns the picture upright once; sound above 48 kHz is resampled for AAC.
    EXPECT_EQ(
        exportArguments("/in/a.mov", info, ExportPreset::highestQuality, Container::mp4, std::nullopt, "/t/x.mp4"),
        (head + input("/in/a.mov") +
         QStringList{"-map",     "0:0",     "-c:v",      "libx264",    "-preset", "medium", "-crf",         "18",
                     "-pix_fmt", "yuv420p", "-map",      "0:1",        "-c:a",    "aac",    "-b:a",         "192k",
                     "-ar",      "48000",   "-movflags", "+faststart", "-f",      "mp4",    "file:/t/x.mp4"}));
    // Only the sound stream is mapped, so the picture is left out. The container is named "ipod"
    // because that is ffmpeg's name for its M4A muxer.
    EXPECT_EQ(exportArguments("/in/a.mov", info, ExportPreset::m4aSound, Container::m4a, std::nullopt, "/t/x.m4a"),
              (head + input("/in/a.mov") +
               QStringList{"-map", "0:1", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-movflags", "+faststart",
                           "-f", "ipod", "file:/t/x.m4a"}));

    // An odd side is made even for the encoder.
    platform::MediaInfo odd = info;
    // The yuv420p format halves the colour planes in both directions and so needs even sides: 641
    // × 361 is expected to grow to 642 × 362. The rotation is cleared so that width and height
    // keep their places.
    odd.video->width = 641;
    odd.video->height = 361;
    odd.video->rotation = 0;
    const QStringList encoded =
        silentArguments("/in/b.mp4", odd, ExportPreset::highestQuality, Container::mp4, "/t/y.mp4");
    // Taking four arguments from the first "-map" also proves that the scale filter directly
    // follows the picture's map.
    EXPECT_EQ(encoded.mid(encoded.indexOf("-map"), 4), (QStringList{"-map", "0:0", "-vf", "scale=642:362"}));
    // The source still has its sound stream; a silent export must simply not map it.
    EXPECT_FALSE(encoded.contains("0:1"));
}

// The first comparison scales by two thirds: 1080 × 1920 becomes 720 × 1280, with the 1280 × 720
// bounds turned to suit the upright picture. In the tags, "-map_metadata 0" copies what the source
// has and each empty value after it removes one key.
TEST(MediaArguments, CompressFitAndGif)
{
    // Smaller copies keep their tags, creation time included, but never where they were made.
    const QStringList placeDropped{"-map_metadata", "0",
                                   "-metadata",     "location=",
                                   "-metadata",     "location-eng=",
                                   "-metadata",     "com.apple.quicktime.location.ISO6709="};
    const platform::MediaInfo info = phoneVideo();
    // Upright 1080 × 1920 fitted within 1280 × 720 the right way round.
    EXPECT_EQ(compressArguments("/in/a.mov", info, {1280, 720}, "/t/x.mp4"),
              (head + input("/in/a.mov") + QStringList{"-map", "0:0",     "-vf",      "scale=720:1280,setsar=1",
                                                       "-c:v", "libx264", "-preset",  "medium",
                                                       "-crf", "23",      "-pix_fmt", "yuv420p",
                                                       "-map", "0:1",     "-c:a",     "aac",
                                                       "-b:a", "128k",    "-ar",      "48000"} +
               placeDropped + QStringList{"-movflags", "+faststart", "-f", "mp4", "file:/t/x.mp4"}));
    // A size limit stops the command where the copy would no longer be worth keeping.
    const QStringList limited = compressArguments("/in/a.mov", info, {1280, 720}, "/t/x.mp4", 970000);
    EXPECT_EQ(limited.mid(limited.indexOf("-fs"), 2), (QStringList{"-fs", "970000"}));
    // An option placed after the output would not apply to it. A missing "-fs" would give index -1
    // and pass this line, so the check before it is needed too.
    EXPECT_LT(limited.indexOf("-fs"), limited.indexOf("file:/t/x.mp4"));
    // A picture already inside the bounds keeps its size; fitting never enlarges this one.
    EXPECT_EQ(fittedSize(640, 360, {1920, 1080}), QSize(640, 360));
    // The width decides: 3840 to 1280 is a third, and a third of 1600 is 533.3, which becomes the
    // even 534.
    EXPECT_EQ(fittedSize(3840, 1600, {1280, 720}), QSize(1280, 534));

    // The fit encodes the coded picture and leaves the turn to the player.
    EXPECT_EQ(fitArguments("/in/a.mov", info, {1'500'000, 96'000, 1280, 720}, "/t/x.mp4"),
              (head + QStringList{"-noautorotate"} + input("/in/a.mov") +
               QStringList{"-map",       "0:0",  "-vf",  "scale=1280:720", "-c:v",     "libx264", "-preset", "medium",
                           "-profile:v", "high", "-b:v", "1500000",        "-pix_fmt", "yuv420p", "-map",    "0:1",
                           "-c:a",       "aac",  "-b:a", "96000",          "-ar",      "44100",   "-ac",     "2"} +
               placeDropped + QStringList{"-movflags", "+faststart", "-f", "mp4", "file:/t/x.mp4"}));

    // Raw frames on standard input carry no header, so pixel format, size and rate must be stated
    // before "-i". The graph splits the frames because palettegen has to see them all before
    // paletteuse can draw the first one.
    EXPECT_EQ(gifArguments(QSize(304, 540), 12, "/t/x.gif"),
              (head + QStringList{"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "304x540", "-framerate", "12",
                                  "-protocol_whitelist", "pipe", "-i", "pipe:0", "-filter_complex",
                                  "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse", "-loop", "0", "-f",
                                  "gif", "file:/t/x.gif"}));
}

TEST(MediaArguments, CompositionsPlacePicturesAndAlignParts)
{
    platform::MediaInfo wide = phoneVideo();
    wide.video->rotation = 0;
    wide.video->frameRate = 30;
    // The crop keeps this rate in its graph, while the join below brings both parts to the 48000
    // of the second source.
    wide.audio->sampleRate = 44100;
    wide.duration = 2;
    platform::MediaInfo sound;
    sound.duration = 3;
    platform::AudioStreamInfo audio;
    audio.index = 0;
    audio.sampleRate = 48000;
    audio.channels = 1;
    sound.audio = audio;

    // A crop: the canvas cuts the moved picture at its right and bottom edges.
    Composition crop;
    crop.parts.push_back({"/in/a.mp4", wide, 2, true, true});
    crop.hasVideo = crop.hasAudio = true;
    // The picture sits 100 left of and 50 above the canvas corner, which turns into a crop of 640
    // × 360 starting at 100, 50.
    const auto canvas = makeVideoComposition(30, 640, 360, 2, {{0, 1, -100, -50}});
    const QStringList cropArgs = compositionArguments(crop, canvas, false, "/t/c.mp4");
    // The graph is the argument after its option. If the option were missing, -1 + 1 would pick
    // the first argument and the comparison would fail without reading outside the list.
    EXPECT_EQ(cropArgs[cropArgs.indexOf("-filter_complex") + 1],
              "[0:0]setsar=1,crop=640:360:100:50:exact=1,fps=30,format=yuv420p[v0];"
              "[0:1]aresample=44100,aformat=sample_fmts=fltp:channel_layouts=stereo,atrim=duration=2,"
              "asetpts=PTS-STARTPTS[a0]");
    // The last 13 arguments hold no "-ar", as the graph has already resampled the sound.
    EXPECT_EQ(cropArgs.mid(cropArgs.size() - 13),
              (QStringList{"-pix_fmt", "yuv420p", "-map", "[a0]", "-c:a", "aac", "-b:a", "192k", "-movflags",
                           "+faststart", "-f", "mp4", "file:/t/c.mp4"}));

    // A join of a wide picture and a sound: the second part is black, each part fills its
    // whole length, the sound is one format for both.
    Composition join;
    join.parts.push_back({"/in/a.mp4", wide, 2, true, true});
    join.parts.push_back({"/in/b.m4a", sound, 3, false, true});
    join.hasVideo = join.hasAudio = true;
    // The speed is applied once, after the parts are joined, so the lengths inside the graph stay
    // those of the unchanged parts.
    join.speed = 2;
    // Only the first part has a placement; the black picture for the second takes its size and
    // rate from this canvas.
    const auto frame = makeVideoComposition(30, 1920, 1080, 5, {{0, 1, 0, 0}});
    const QStringList joinArgs = compositionArguments(join, frame, false, "/t/j.mp4");
    EXPECT_EQ(joinArgs[joinArgs.indexOf("-filter_complex") + 1],
              "[0:0]setsar=1,fps=30,format=yuv420p,tpad=stop_mode=clone:stop_duration=2,trim=duration=2,"
              "setpts=PTS-STARTPTS[v0];"
              "[0:1]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,apad=whole_dur=2,atrim=duration=2,"
              "asetpts=PTS-STARTPTS[a0];"
              "color=c=black:s=1920x1080:r=30:d=3,format=yuv420p,setsar=1[v1];"
              "[1:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,apad=whole_dur=3,atrim=duration=3,"
              "asetpts=PTS-STARTPTS[a1];"
              "[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a];[v]setpts=PTS/2,fps=30[vs];[a]atempo=2[as]");
    // Two and three seconds at double speed: 5 / 2 = 2.5.
    EXPECT_EQ(join.duration(), 2.5);
    // Both files are read, each with the same guards.
    EXPECT_EQ(joinArgs.count("-format_whitelist"), 2);
    EXPECT_TRUE(joinArgs.contains("file:/in/b.m4a"));
}
