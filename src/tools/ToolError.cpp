/*
 * Maps each nothing-to-do reason to its localized wording, and picks the text to show for a caught
 * exception by its dynamic type.
 */
#include "tools/ToolError.h"

#include "core/Texts.h"
#include "platform/PlatformError.h"

namespace kestrove {

ToolError ToolError::nothingToDo(NothingToDo reason)
{
    return ToolError(nothingToDoText(reason), reason);
}

QString nothingToDoText(NothingToDo reason)
{
    switch (reason) {
    case NothingToDo::no: return {};
    case NothingToDo::alreadySmall: return localize("Already as small as it gets");
    case NothingToDo::alreadyUnderSize: return localize("It's already under that size");
    case NothingToDo::alreadySearchable: return localize("This PDF is already searchable");
    }
    // Only a value outside the enumerators gets here; with no default above, compilers can warn
    // about an unhandled reason.
    return {};
}

QString errorText(const std::exception& error)
{
    if (auto tool = dynamic_cast<const ToolError*>(&error)) return tool->text();
    if (auto platform = dynamic_cast<const PlatformError*>(&error)) return platform->text();
    // Bytes of what() that aren't valid UTF-8 become replacement characters.
    return QString::fromUtf8(error.what());
}

} // namespace kestrove
