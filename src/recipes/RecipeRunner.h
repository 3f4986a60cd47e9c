#pragma once

#include "core/Recipe.h"
#include "recipes/RecipeSteps.h"
#include "tools/JobContext.h"

#include <QString>
#include <QStringList>

namespace kestrove {

// Runs a recipe on one dropped file and returns its one placed result: a file, or a folder
// after `pictures`. The steps work on a private copy in a work folder of their own (0700, in
// the context's temporary folder), which is gone again on every way out; the dropped file is
// only read. A step with nothing to do is passed over; `pictures` and `gif` end the recipe.
// The result is named after the dropped file (plus the recipe's name when it names files) and
// placed under a free name in the recipe's folder, else the saving folder, else Downloads for
// a received file, else beside the file; a folder that is missing is passed over.
// Throws "This recipe has no steps yet", "Nothing needed changing" when every step was passed
// over, a step's own error, or the system's error when the work folder, the copy or the move
// fails. Blocks; runs on the job's thread.
QString runRecipe(const StepTools& tools, const JobContext& ctx, const Recipe& recipe, const QString& file);

// Removes the work folder and everything in it; a failure is ignored.
void removeWorkFolder(const QString& folder);

// The texts of the failures that mean a step had nothing to do, in order: "Already as small as
// it gets", "It's already under that size", "This PDF is already searchable".
QStringList skipTexts();

} // namespace kestrove
