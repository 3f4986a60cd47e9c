#pragma once

#include <QString>

#include <optional>

namespace kestrove {

// The name of the app the user works in: its desktop entry's name in the interface's language,
// else the window's WM_CLASS; none when the desktop names no active window.
std::optional<QString> frontAppName();

} // namespace kestrove
