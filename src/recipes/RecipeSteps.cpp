/*
 * Turns the steps of a recipe into calls of the picture, video, audio and PDF tools. runRecipeStep
 * takes one step, reads its text value into a typed argument and hands the file to an engine or to
 * a function of the StepTools table, which stepTools fills. A row of picture steps goes through
 * runPictureSteps instead, which first works out the final size, format and quality and only then
 * touches pixels. The functions share no state: a file path goes in, the path of the placed result
 * comes out, and failures are thrown.
 */
#include "recipes/RecipeSteps.h"

#include "core/Texts.h"
#include "platform/images/Images.h"
#include "tools/FitVideo.h"
#include "tools/PictureEdits.h"
#include "tools/Pictures.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <algorithm>
#include <limits>

namespace kestrove {

namespace {

using SK = RecipeStep::Kind;

// The first choice whose label (as the step stores it) equals the value, else the fallback.
template <typename Choice, std::size_t N, typename Label>
Choice choiceOf(const std::array<Choice, N>& choices, const QString& value, Choice fallback, Label label)
{
    // The comparison is exact, so case counts: the format labels are lower-cased by the callers,
    // and a value stored in capitals matches none of them and gives the fallback.
    const auto found = std::find_if(choices.begin(), choices.end(), [&](Choice c) { return label(c) == value; });
    return found == choices.end() ? fallback : *found;
}

// A size written in the step: none, 0 and negative sizes mean nothing sensible, so the step's
// usual size stands in for them.
qint64 positiveOr(const QString& value, qint64 fallback)
{
    // "+800" gives 800, while "0", "-5" and "800 px" all give the fallback.
    const std::optional<qint64> number = parseStepNumber(value);
    return number && *number > 0 ? *number : fallback;
}

// Megabytes as bytes; a limit too large to count in bytes is no limit.
qint64 megabytes(qint64 count)
{
    constexpr qint64 mega = 1'000'000;
    // Tested by division before multiplying, because signed overflow is undefined:
    // 9,223,372,036,854 is the last count that is multiplied, one more gives the maximum. Only the
    // upper end is tested, so the count must not be a large negative number; positiveOr sees to
    // that.
    if (count > std::numeric_limits<qint64>::max() / mega) return std::numeric_limits<qint64>::max();
    return count * mega;
}

AudioSize audioSizeOf(const QString& value)
{
    const std::optional<qint64> rate = parseStepNumber(value);
    // An optional without a value equals neither number, so unreadable text ends at medium like
    // any other rate.
    if (rate == 64) return AudioSize::small;
    if (rate == 128) return AudioSize::best;
    return AudioSize::medium;
}

} // namespace

StepTools stepTools(Engines engines)
{
    StepTools tools;
    tools.engines = std::move(engines);
    tools.shrinkToLongestSide = shrinkToLongestSide;
    tools.stripDetails = stripDetails;
    tools.fitVideo = [](const JobContext& ctx, const QString& file, qint64 bytes) {
        return fitVideo(ctx, file, bytes);
    };
    // With this entry set, runRecipe offers rows of two or more picture steps to it; a single
    // picture step still goes through runRecipeStep.
    tools.pictureSteps = runPictureSteps;
    return tools;
}

bool isPictureStep(RecipeStep::Kind kind)
{
    // Keep this in step with the switch in runPictureSteps: a kind accepted here without a case
    // there would end the recipe with an error.
    return kind == SK::resize || kind == SK::details || kind == SK::convertImage;
}

std::optional<qint64> parseStepNumber(const QString& value)
{
    const qsizetype digitsFrom = value.startsWith(u'+') || value.startsWith(u'-') ? 1 : 0;
    // Refuses the empty text and a lone sign, which the digit loop would let through.
    if (value.size() <= digitsFrom) return std::nullopt;
    // Checked by hand because toLongLong skips blanks around a number. The plain range also keeps
    // out digits of other scripts.
    for (qsizetype i = digitsFrom; i < value.size(); ++i)
        if (value[i] < u'0' || value[i] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok, 10);
    // Only the range can fail by now: 9223372036854775807 is read, 9223372036854775808 gives none.
    if (!ok) return std::nullopt;
    return number;
}

// The three step tools are called without a test for an empty entry, so a table must fill those
// its steps use; only pictureSteps may stay empty.
QString runRecipeStep(const StepTools& tools, const JobContext& ctx, const RecipeStep& step, const QString& file)
{
    const auto engine = [&](const Action& action) { return runEngine(tools.engines, ctx, {file}, action); };
    const QString& value = step.value;
    switch (step.kind) {
    case SK::resize: return tools.shrinkToLongestSide(ctx, file, positiveOr(value, 1600));
    case SK::cutOut: return engine(Action::Kind::removeBackground);
    case SK::details: return tools.stripDetails(ctx, file);
    case SK::convertImage:
        return engine(Action::convert(
            choiceOf(allImageFormats, value, ImageFormat::jpg, [](ImageFormat f) { return title(f).toLower(); })));
    case SK::compressImage:
        return engine(Action::compressImage(
            choiceOf(allImageQualities, value, ImageQuality::medium, [](ImageQuality q) { return englishLabel(q); })));
    case SK::searchable: return engine(Action::Kind::searchable);
    case SK::compressPDF: return engine(Action::Kind::compressPDF);
    case SK::numbers: return engine(Action::Kind::pageNumbers);
    case SK::pictures: return engine(Action::Kind::pagesToImages);
    case SK::compressVideo:
        return engine(Action::compressVideo(
            choiceOf(allVideoSizes, value, VideoSize::p720, [](VideoSize s) { return title(s); })));
    case SK::mute: return engine(Action::Kind::removeSound);
    // Both speeds share one action. The stored value is the factor as decimalText writes it, so
    // "faster" is chosen for any other spelling of a number.
    case SK::speedVideo:
    case SK::speedAudio:
        return engine(Action::speed(choiceOf(allMediaSpeeds, value, MediaSpeed::faster,
                                             [](MediaSpeed s) { return decimalText(speedFactor(s)); })));
    // The value counts megabytes: without a usable number the budget is 25, passed on as
    // 25,000,000 bytes.
    case SK::fit: return tools.fitVideo(ctx, file, megabytes(positiveOr(value, 25)));
    case SK::gif: return engine(Action::Kind::gif);
    case SK::compressAudio: return engine(Action::compressAudio(audioSizeOf(value)));
    case SK::convertAudio:
        return engine(Action::convertAudio(
            choiceOf(allAudioFormats, value, AudioFormat::m4a, [](AudioFormat f) { return title(f).toLower(); })));
    }
    // Each case above returns, so only a kind without a case gets here.
    throw ToolError(localize("This file can't be read"));
}

QString shrinkToLongestSide(const JobContext& ctx, const QString& file, qint64 pixels)
{
    // The longer side is the same whichever way the picture is turned, so the header says it
    // without decoding a picture that needs no work.
    const ImageSource source = openImageSource(file);
    const qint64 longest = std::max(source.info.width, source.info.height);
    // runRecipe recognises this error by its reason and goes on with the same file, so it must
    // stay a nothing-to-do error and not a plain one.
    if (longest <= pixels) throw ToolError::nothingToDo(NothingToDo::alreadySmall);
    // A picture of 4000 by 3000 with a limit of 1600 gets 1600 / 4000 * 100 = 40 percent. The test
    // above keeps the share below 100.
    return resizeImage(ctx, file, ResizeTarget::percent(double(pixels) / double(longest) * 100.0));
}

std::optional<QString> runPictureSteps(const JobContext& ctx, const QString& file, const QList<RecipeStep>& steps)
{
    const ImageSource source = openImageSource(file);
    // EXIF orientations 5 to 8 swap the sides; HEIF pictures are turned by their decoder.
    const bool turned = source.info.orientation >= 5;
    // The size is that of the picture as shown, since the upright loader is asked for it later:
    // 4000 by 3000 stored with orientation 6 starts as 3000 by 4000.
    QSize size = turned ? QSize(source.info.height, source.info.width) : QSize(source.info.width, source.info.height);
    std::optional<ImageFormat> format;
    bool resized = false, stripped = false;
    double quality = 0.9;
    // The loop only plans. Each step that counts overwrites the quality, so details then
    // convertImage ends at 0.92 and the reverse order at 0.95, still in the converted format.
    for (const RecipeStep& step : steps) {
        switch (step.kind) {
        case SK::resize: {
            // As the resize tool does it: by the share that makes the longer side that long.
            const qint64 pixels = positiveOr(step.value, 1600);
            // Measured on the planned size, not the file's: after a resize from 4000 to 1600, one
            // to 800 halves it and one to 2000 is passed over.
            const qint64 longest = std::max(size.width(), size.height());
            // Leaves the switch, not the loop: the passed-over resize changes neither quality nor
            // metadata, and the next step follows.
            if (longest <= pixels) break;
            size = resizedSize(size, ResizeTarget::percent(double(pixels) / double(longest) * 100.0));
            resized = stripped = true;
            quality = 0.9;
            break;
        }
        case SK::details:
            stripped = true;
            quality = 0.95;
            break;
        case SK::convertImage:
            format = choiceOf(allImageFormats, step.value, ImageFormat::jpg,
                              [](ImageFormat f) { return title(f).toLower(); });
            quality = 0.92;
            break;
        default: throw ToolError(localize("This file can't be read"));
        }
    }
    // A resize with work to do sets this flag too, so one test covers both reasons to go on. It
    // comes before the decode, so giving the row back costs no more than opening the source.
    if (!stripped) return std::nullopt;
    const UprightPicture loaded = resized ? loadUprightPictureAt(file, size) : loadUprightPicture(file);
    const QString temp =
        writeImage(ctx, platform::withoutMetadata(loaded.picture), format.value_or(loaded.format), quality);
    return placeResult(ctx, temp, file, QString());
}

QString stripDetails(const JobContext& ctx, const QString& file)
{
    // The picture is turned upright before its metadata goes, as the orientation is lost with it.
    // The 0.95 matches the details case in runPictureSteps, so the step encodes alike alone or at
    // the end of a row.
    const UprightPicture loaded = loadUprightPicture(file);
    const QString temp = writeImage(ctx, platform::withoutMetadata(loaded.picture), loaded.format, 0.95);
    return placeResult(ctx, temp, file, QStringLiteral(" clean"));
}

} // namespace kestrove
