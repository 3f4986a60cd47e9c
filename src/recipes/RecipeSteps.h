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
};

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

// The picture upright in its own format (PNG or JPEG for others) with its pixels and colour
// profile only: place, camera and every other detail stay behind. " clean".
QString stripDetails(const JobContext& ctx, const QString& file);

} // namespace kestrove
