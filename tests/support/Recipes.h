#pragma once

// Recipes and steps for tests, each with an id of its own.

#include "core/Recipe.h"

#include <QUuid>

namespace kestrove::testing {

inline RecipeStep step(RecipeStep::Kind kind, const QString& value = {})
{
    return RecipeStep{QUuid::createUuid(), kind, value};
}

inline Recipe recipe(const QString& name, const QString& dial, QList<RecipeStep> steps, bool namesFile = true)
{
    return Recipe{QUuid::createUuid(), name, dial, std::move(steps), std::nullopt, namesFile};
}

} // namespace kestrove::testing
