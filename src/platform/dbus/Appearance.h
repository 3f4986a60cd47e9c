#pragma once


#include <optional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// Whether the desktop asks apps for dark colours: the freedesktop appearance setting of the
// settings portal ("color-scheme" 1 is dark), else GNOME's "color-scheme" setting, else false.
// The portal's answer is kept and follows its change signal, so asking is cheap enough to do
// for every drawing of the dial; the first question waits a quarter of a second at most.
// Main thread only.
bool systemIsDark();

// The settings portal's answer on `bus`: true for dark, false for light or no preference; none
// when no portal answers within `timeoutMs`.
std::optional<bool> portalPrefersDark(const QDBusConnection& bus, int timeoutMs = 250);

} // namespace kestrove::platform
