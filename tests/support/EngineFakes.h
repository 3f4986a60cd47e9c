#pragma once

#include "core/Action.h"

#include <QString>

#include <type_traits>
#include <variant>

namespace kestrove::testing {

// The case name of the option an action carries ("png", "p720"), so that a fake engine can say
// what it was asked; empty for an action without one.
inline QString optionName(const Action& action)
{
    return std::visit(
        [](const auto& option) {
            if constexpr (std::is_enum_v<std::decay_t<decltype(option)>>)
                return caseName(option);
            else
                return QString();
        },
        action.payload());
}

} // namespace kestrove::testing
