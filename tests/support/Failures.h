#pragma once

#include "tools/ToolError.h"

#include <QString>

#include <exception>

namespace kestrove::testing {

// The text a user would be shown for what `work` throws, or "(no failure)" when it throws
// nothing, so that a missing failure reads plainly in an assertion's message.
template <typename Work>
QString failureOf(Work&& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return errorText(error);
    }
    return QStringLiteral("(no failure)");
}

} // namespace kestrove::testing
