#pragma once

#include "core/Recipe.h"
#include "tools/Engines.h"
#include "tools/JobContext.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrove {

// The tools a recipe's steps run: the dial's engines, and three that the dial has no slice for
// as such (a longest side, the camera details, a size budget). Tests put fakes in any entry.
struct StepTools {
    Engines engines;
    std::function<QString(const JobContext&, const QString& file, qint64 pixels)> shrinkToLongestSide;
    std::function<QString(const JobContext&, const QString& file)> stripDetails;
    std::function<QString(const JobContext&, const QString& file, qint64 bytes)> fitVideo;
    // Runs several picture steps in a row at once (see runPictureSteps); none: each step alone.
    std::function<std::optional<QString>(const JobContext&, const QString& file, const QList<RecipeStep>& steps)>
        pictureSteps;
};

// The steps that change a picture's pixels, size or format and nothing else, which a row of
// can run as one: `resize`, `details` and `convertImage`.
bool isPictureStep(RecipeStep::Kind kind);

// The given engines and the app's own three step tools.
StepTools stepTools(Engines engines);

// The whole decimal number a step value holds: an optional "+" or "-" and at least one digit,
// nothing else (no blanks), within the signed 64-bit range; otherwise none.
std::optional<qint64> parseStepNumber(const QString& value);

// Runs one step on the file the recipe has reached and returns the placed result, a folder for
// `pictures`. The value is turned into the tool's argument; one that matches no choice (or a
// size of 0 or less) gives the step's usual choice. Errors of the tool pass through unchanged.
QString runRecipeStep(const StepTools& tools, const JobContext& ctx, const RecipeStep& step, const QString& file);

// The picture made smaller so that its longer side is `pixels`, in its own format; throws
// "Already as small as it gets" (nothing to do) when it is no longer than that.
QString shrinkToLongestSide(const JobContext& ctx, const QString& file, qint64 pixels);

// A row of picture steps as one: the picture is decoded once, already at the size of the last
// resize that has work to do (shrunk while decoding), and encoded once, in the format and at the
// quality of the last step. What each step stands for is kept: a resize with nothing to do is
// passed over, a resize or details step leaves camera data and place behind. None when the row
// only converts (every resize passed over and no details step): the steps then run one by one,
// so a conversion alone keeps its metadata as the tool does.
std::optional<QString> runPictureSteps(const JobContext& ctx, const QString& file, const QList<RecipeStep>& steps);

// The picture upright in its own format (PNG or JPEG for others) with its pixels and colour
// profile only: place, camera and every other detail stay behind. " clean".
QString stripDetails(const JobContext& ctx, const QString& file);

} // namespace kestrove
