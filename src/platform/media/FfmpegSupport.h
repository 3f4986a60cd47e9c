#pragma once

// Shared by the media layer's own sources only; nothing outside src/platform/ includes it.

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/FfmpegCommand.h"

#include <QString>

#include <memory>

namespace kestrove::platform::ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* context) const;
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// Opens a local file for reading with the whitelists above and reads its stream facts: by
// decoding the first packets, or with `headerOnly` from the container's header alone when it
// states what each stream is (kind, coding, size or rate, length), decoding then only where it
// doesn't. Returns null when the file can't be opened as media.
Input openInput(const QString& path, bool headerOnly = false);

// A stream of the file that carries moving pictures: the first video stream that is not an
// attached cover picture, or -1.
int firstVideoStream(const AVFormatContext* input);
int firstAudioStream(const AVFormatContext* input);

// The library's text for an error code.
QString errorText(int code);

// The turn a player gives the stream's pictures, clockwise in degrees (0, 90, 180 or 270),
// from its display matrix; whether the matrix also mirrors the picture.
struct Orientation {
    int clockwise = 0;
    bool mirrored = false;
};
Orientation streamOrientation(const AVStream* stream);

} // namespace kestrove::platform::ffmpeg
