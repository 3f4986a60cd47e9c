#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kestrove::platform {

// The picture stream of a media file as a player shows it.
struct VideoStreamInfo {
    int index = -1; // stream number in the file
    int width = 0;  // coded size, before the display turn
    int height = 0;
    double pixelAspect = 1; // width of a pixel relative to its height
    int rotation = 0;       // clockwise quarter turn a player applies: 0, 90, 180 or 270
    bool mirrored = false;
    double frameRate = 0; // average frames per second, 0 when unknown
    double duration = 0;  // seconds, 0 when unknown
    int reorderDelay = 0; // frames the decoder holds back (B-frames)
    QString codec;        // decoder name, "h264"
    QString pixelFormat;  // "yuv420p"

    // The size of the shown picture: the coded size with its pixel aspect, turned.
    double uprightWidth() const;
    double uprightHeight() const;
};

struct AudioStreamInfo {
    int index = -1;
    int sampleRate = 0;
    int channels = 0;
    int bitDepth = 0; // bits of a stored sample for PCM and lossless codecs, else 0
    double duration = 0;
    qint64 frames = 0; // sample frames as the container states them (exact for PCM), or 0
    QString codec;
};

struct MediaInfo {
    double duration = 0;                  // the file's length in seconds (the longest stream)
    QString container;                    // demuxer name, "mov,mp4,m4a,3gp,3g2,mj2"
    std::optional<VideoStreamInfo> video; // the first moving picture; a cover picture is not one
    std::optional<AudioStreamInfo> audio; // the first sound stream
    int videoStreams = 0;                 // streams of moving pictures
    int audioStreams = 0;
};

// Reads the facts of a media file with FFmpeg. None when it can't be opened as media.
// `ProbeDepth::header` takes them from the container's header where it states them all (MP4
// and MOV do; other files are decoded as before), without decoding a frame: what a stream copy needs, in a fraction of the
// time. The decoders' own facts may then be missing: the pixel format, a pixel aspect stated
// only inside the coded stream.
enum class ProbeDepth { decoded, header };
std::optional<MediaInfo> probeMedia(const QString& path, ProbeDepth depth = ProbeDepth::decoded);

// How a file's media data lies along its time line, from the index its container keeps (MP4
// and MOV list every frame, Matroska its key frames), read without decoding a frame. Empty
// when the file keeps no index that covers it.
struct DataAlongTime {
    // Seconds, and the share of the media data stored up to then (0...1), both rising.
    std::vector<std::pair<double, double>> points;
    // The share stored up to `seconds`; none without an index that reaches that far.
    std::optional<double> shareAt(double seconds) const;
};
DataAlongTime dataAlongTime(const QString& path);

} // namespace kestrove::platform
