#pragma once

#include <QString>

#include <functional>

namespace kestrove::platform {

// How an audio file is written. The container follows the destination's extension (m4a,
// wav, aiff, flac).
struct AudioEncoding {
    enum class Codec { aac, pcm, flac };
    Codec codec = Codec::aac;
    int sampleRate = 44100; // the sound is resampled when the source's rate differs
    int channels = 2;
    int bitDepth = 16;      // PCM and FLAC: 16 or 24 bits, signed integers
    bool bigEndian = false; // PCM only
    qint64 bitRate = 0;     // AAC: bits per second for all channels together
};

// Decodes the first sound stream of `source` and writes it to `destination` with the given
// encoding, block by block. Throws PlatformError when the source can't be decoded or the
// destination can't be written; a half-written destination is left to the caller to remove.
// `progress` gets the share done (0...1) now and then.
void transcodeAudioFile(const QString& source, const QString& destination, const AudioEncoding& encoding,
                        const std::function<void(double)>& progress = {});

// Streams the samples of the first channel of a file's first sound stream, as floats (full
// scale 1), in blocks of any length, until the end, a damaged stretch that can't be read, or
// until `sink` returns false. False when the file has no decodable sound.
bool readFirstChannel(const QString& path, const std::function<bool(const float* samples, qsizetype count)>& sink);

} // namespace kestrove::platform
