#include "tools/ToolError.h"

#include "platform/PlatformError.h"

namespace kestrove {

QString errorText(const std::exception& error)
{
    if (auto tool = dynamic_cast<const ToolError*>(&error)) return tool->text();
    if (auto platform = dynamic_cast<const PlatformError*>(&error)) return platform->text();
    return QString::fromUtf8(error.what());
}

} // namespace kestrove
