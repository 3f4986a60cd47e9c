/*
 * Cuts media files at given times, takes still pictures out of videos and writes dates as text. A
 * cut turns its times into a list of bounds and trims the file once for each neighbouring pair.
 * Pictures come from a FrameGrabber, asked for a frame at or just after a time, and are saved as
 * files, returned or handed to a callback. The two job functions gather failures in their
 * JobResult, while frameImage throws and filmstripFrames passes over what it can't get.
 */
#include "tools/Moments.h"

#include "core/Texts.h"
#include "platform/media/MediaFrames.h"
#include "platform/media/MediaProbe.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"
#include "tools/VideoTools.h"

#include <QLocale>

#include <algorithm>

namespace kestrove {

namespace {

constexpr double kCutMargin = 0.05;
constexpr double kAfter = 0.1;
constexpr double kFrameQuality = 0.92;

} // namespace

std::vector<double> cutBounds(double duration, QList<double> times)
{
    std::vector<double> bounds{0};
    std::sort(times.begin(), times.end());
    for (double t : times) {
        // Both ends are strict: with a duration of 10, the times 9.97, 4 and 0.03 leave only 4, so
        // the bounds are 0, 4, 10.
        if (t > kCutMargin && t < duration - kCutMargin) bounds.push_back(t);
    }
    bounds.push_back(duration);
    return bounds;
}

JobResult cutMedia(const JobContext& ctx, const QString& file, const QList<double>& times)
{
    JobResult result;
    const std::optional<platform::MediaInfo> info = platform::probeMedia(file);
    // Written as !(x > 0) so that a duration that is not a number is refused too; x <= 0 would let
    // it through.
    if (!info || !(info->duration > 0)) {
        result.failures << localize("This file can't be read");
        return result;
    }
    const std::vector<double> bounds = cutBounds(info->duration, times);
    // Part k runs from bound k - 1 to bound k, so counting from 1 also gives the number in its
    // name. Without a usable cut there is one part, the whole file.
    for (size_t k = 1; k < bounds.size(); ++k) {
        try {
            result.outputs << trimMedia(ctx, file, QStringLiteral(" part %1").arg(k), bounds[k - 1], bounds[k]);
        } catch (const std::exception& error) {
            result.failures << errorText(error);
            break;
        }
    }
    return result;
}

JobResult extractFrames(const JobContext& ctx, const QString& video, const QList<double>& times)
{
    JobResult result;
    QList<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // One reader for all of them: in time order it decodes forward once.
    std::unique_ptr<platform::FrameGrabber> grabber;
    if (!sorted.isEmpty()) grabber = platform::FrameGrabber::open(video);
    for (double t : sorted) {
        try {
            // With no reader, each time gets a null picture and so its own failure: three times
            // give three failures.
            const QImage picture = grabber ? grabber->grab(t, 0, kAfter) : QImage();
            if (picture.isNull()) throw ToolError(localize("This file can't be read"));
            const QString temp = writeImage(ctx, picture, ImageFormat::jpg, kFrameQuality);
            result.outputs << placeResult(ctx, temp, video, QStringLiteral(" frame"));
        } catch (const std::exception& error) {
            result.failures << errorText(error);
        }
    }
    return result;
}

QImage frameImage(const QString& video, double seconds)
{
    auto grabber = platform::FrameGrabber::open(video);
    QImage picture = grabber ? grabber->grab(seconds, 0, kAfter) : QImage();
    if (picture.isNull()) throw ToolError(localize("This file can't be read"));
    return picture;
}

void filmstripFrames(const QString& video, double duration, int count, QSize within,
                     const std::function<void(const QImage&)>& each, const std::function<bool()>& more)
{
    auto grabber = platform::FrameGrabber::open(video, within);
    if (!grabber || count < 1) return;
    for (int i = 0; i < count && more(); ++i) {
        // The middle of stretch i: 60 seconds and a count of 6 give 5, 15, and so on up to 55.
        const QImage picture = grabber->grab((i + 0.5) * duration / count, 0, kAfter);
        if (!picture.isNull()) each(picture);
    }
}

QString dateText(const QDateTime& date)
{
    // The long date and short time of each locale's own data: British English says "at"
    // between them and keeps a 24-hour clock, as Turkish does.
    if (turkishUI())
        return QLocale(QLocale::Turkish, QLocale::Turkey).toString(date, QStringLiteral("d MMMM yyyy HH:mm"));
    // The quotes keep "at" as plain text; without them its letters would be read as format codes.
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(date, QStringLiteral("d MMMM yyyy 'at' HH:mm"));
}

} // namespace kestrove
