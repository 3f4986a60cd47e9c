/*
 * Resolves slices, options and selections to stable names or actions; actionAt reads through at(),
 * so both indices must lie within this dial.
 */
#include "core/Dial.h"

namespace kestrove {

QString DialOption::stableName() const
{
    return actionText(action);
}

QString DialSlice::stableName() const
{
    return name ? *name : actionText(action);
}

Action Dial::actionAt(const DialSelection& selection) const
{
    const DialSlice& slice = slices.at(selection.slice);
    if (!selection.option) return slice.action;
    return slice.options.at(*selection.option).action;
}

} // namespace kestrove
