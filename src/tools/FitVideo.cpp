/*
 * Shrinks a video to a byte limit by planning, encoding and measuring in a loop. fitVideo probes
 * the source once, then fitBudget turns the current byte budget into bit rates and a picture size,
 * and the encoder passed in writes a temporary file from them. The measured size decides what
 * follows: a result within the limit is placed, a larger one is deleted and lowers the budget for
 * the next round.
 */
#include "tools/FitVideo.h"

#include "core/Texts.h"
#include "tools/MediaArguments.h"
#include "tools/MediaExport.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr double kUsableShare = 0.94;
constexpr double kShortestLength = 0.1;
constexpr double kSoundShare = 0.12;
constexpr double kLeastSound = 32000;
constexpr double kMostSound = 128000;
constexpr double kLeastPicture = 60000;
constexpr double kBitsPerPixel = 0.055;
constexpr double kLeastWidth = 120;
constexpr double kRetryShrink = 0.95;
constexpr int kRetries = 3;

} // namespace

std::optional<FitPlan> fitBudget(qint64 target, bool hasSound, double length, double width, double height,
                                 double framesPerSecond)
{
    if (std::isnan(length)) return std::nullopt;
    if (length <= kShortestLength) length = kShortestLength;
    // Ten million bytes over 60 s give about 1,253,000 bits a second. With sound, 12 % would be
    // 150,400 and is held at 128,000, which leaves about 1,125,000 for the picture.
    double bits = double(target) * 8 * kUsableShare / length;
    double sound = 0;
    if (hasSound) {
        sound = std::clamp(kSoundShare * bits, kLeastSound, kMostSound);
        bits -= sound;
    }
    // The sound floor can exceed the whole budget and leave this negative, as 20,000 minus 32,000
    // does. The negated test also refuses NaN.
    if (!(bits > kLeastPicture)) return std::nullopt;
    // Scaling both sides changes the pixel count by the square, hence the root. For 1,125,333
    // bits, 30 frames and 1920 by 1080 it is about 0.57.
    double scale = std::sqrt(bits / (framesPerSecond * kBitsPerPixel) / (width * height));
    if (!(scale >= 1)) {
        if (!(scale * width >= kLeastWidth)) return std::nullopt;
    } else {
        if (width < kLeastWidth) return std::nullopt;
        scale = 1;
    }
    return FitPlan{static_cast<qint64>(bits), static_cast<qint64>(sound), double(evenLength(width * scale)),
                   double(evenLength(height * scale))};
}

void encodeFit(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, const FitPlan& plan,
               const QString& destination)
{
    const FitEncoding encoding{plan.videoBitRate, plan.audioBitRate, int(plan.width), int(plan.height)};
    runExport(ctx, fitArguments(source, info, encoding, destination), info.duration, destination,
              localize("This video can't be exported"));
}

QString fitVideo(const JobContext& ctx, const QString& video, qint64 target, const FitEncoder& encode)
{
    // A size that can't be read is no reason to say the file is small enough.
    const QFileInfo file(video);
    if (!file.isFile() || !file.isReadable()) throw ToolError(localize("This file can't be read"));
    if (file.size() <= target) throw ToolError::nothingToDo(NothingToDo::alreadyUnderSize);

    const platform::MediaInfo info = readMedia(video);
    if (!info.video) throw ToolError(localize("This file can't be read"));
    // A reported rate of 0 would make the scale infinite, so the picture would never shrink.
    const double rate = std::clamp(info.video->frameRate, 10.0, 60.0);

    qint64 attempt = target;
    for (int retry = 0;; ++retry) {
        // Planned on the coded picture: the display turn doesn't change how many pixels there are.
        const std::optional<FitPlan> plan =
            fitBudget(attempt, info.audio.has_value(), info.duration, info.video->width, info.video->height, rate);
        if (!plan) throw ToolError(localize("That's too small for this video"));
        const QString temp = tempURL(ctx, QStringLiteral("mp4"));
        encode(ctx, video, info, *plan, temp);
        const qint64 size = fileSize(temp);
        if (size <= 0) {
            // An empty result is a failed encode, not one that fits.
            QFile::remove(temp);
            throw ToolError(localize("This video can't be exported"));
        }
        if (size <= target) return placeResult(ctx, temp, video, QStringLiteral(" compressed"));
        QFile::remove(temp);
        if (retry == kRetries) throw ToolError(localize("That's too small for this video"));
        // Corrects by how far the encode missed: 11,000,000 bytes against a target of 10,000,000
        // turns a first attempt of 10,000,000 into about 8,636,000. Only attempt falls; results
        // are still measured against target.
        attempt = static_cast<qint64>(double(attempt) * double(target) / double(size) * kRetryShrink);
    }
}

} // namespace kestrove
