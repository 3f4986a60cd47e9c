#pragma once

#include "platform/media/MediaProbe.h"
#include "tools/JobContext.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrove {

// What a size budget gives a video: average bit rates and the picture size (even sides).
struct FitPlan {
    qint64 videoBitRate = 0;
    qint64 audioBitRate = 0; // 0 without sound
    double width = 0;
    double height = 0;
    friend bool operator==(const FitPlan&, const FitPlan&) = default;
};

// The plan for `target` bytes: 94 % of it as bits over the length (at least 0.1 s), 12 % of
// that for the sound within 32...128 kbit/s, the rest for the picture, whose size shrinks to
// about 0.055 bits a pixel a frame but never grows and never goes below 120 pixels wide.
// None when the picture would get 60 kbit/s or less, or would be too narrow.
std::optional<FitPlan> fitBudget(qint64 target, bool hasSound, double length, double width, double height,
                                 double framesPerSecond);

// Writes `source` into `destination` as the plan says, or throws.
using FitEncoder = std::function<void(const JobContext& ctx, const QString& source, const platform::MediaInfo& info,
                                      const FitPlan& plan, const QString& destination)>;

// The encoder of the app: H.264 (High profile, the planned average rate) and stereo AAC at
// 44.1 kHz in MP4, the picture in its coded orientation with its display turn kept.
void encodeFit(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, const FitPlan& plan,
               const QString& destination);

// Re-encodes a video to at most `target` bytes, " compressed": plans, encodes, and when the
// result came out too large plans again for 95 % of the corrected target, four encodes at
// most. Throws "It's already under that size", "This file can't be read", "That's too small
// for this video", or what the encoder throws.
QString fitVideo(const JobContext& ctx, const QString& video, qint64 target, const FitEncoder& encode = encodeFit);

} // namespace kestrove
