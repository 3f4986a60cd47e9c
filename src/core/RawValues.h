#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace kestrove {

// The enumerations that are stored (in the settings, in recipes) are written as their case
// names. Each such enumeration has consecutive cases from 0 and a specialisation
//     template <> struct RawValues<E> { static constexpr std::array names{"first", ...}; };
// listing the case names in declaration order.
template <class E>
struct RawValues;

// The stored text of a case.
template <class E>
QString caseName(E value)
{
    const auto& names = RawValues<E>::names;
    const auto index = static_cast<std::size_t>(value);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The case whose stored text is exactly `raw` (case-sensitive), if any.
template <class E>
std::optional<E> caseNamed(const QString& raw)
{
    const auto& names = RawValues<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (raw == QLatin1String(names[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in declaration order.
template <class E>
std::vector<E> allCases()
{
    std::vector<E> cases;
    for (std::size_t i = 0; i < RawValues<E>::names.size(); ++i) cases.push_back(static_cast<E>(i));
    return cases;
}

} // namespace kestrove
