#pragma once

#include <memory>
#include <optional>

namespace kestrove::platform {

// The mute switch of the default output (the default sink of the sound server, PulseAudio or
// PipeWire through pipewire-pulse).
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // None when there is no sound server, no default output, or it can't be read.
    virtual std::optional<bool> muted() = 0;
    // False when there is no default output or the server refused.
    virtual bool setMuted(bool muted) = 0;
};

// Talks to the sound server through libpulse; each call connects, asks, and disconnects,
// waiting at most about two seconds for a server that doesn't answer.
std::unique_ptr<AudioOutput> makeAudioOutput();

} // namespace kestrove::platform
