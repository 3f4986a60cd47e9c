#pragma once

#include <functional>
#include <optional>

class QObject;
// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// Whether the desktop asks apps for dark colours: the freedesktop appearance setting of the
// settings portal ("color-scheme" 1 is dark), else GNOME's "color-scheme" setting, else false.
// The portal's answer is kept and follows its change signal, so asking again is cheap; the first
// question waits a quarter of a second at most. Main thread only.
bool systemIsDark();

// Calls `changed` with systemIsDark's new answer each time the desktop switches between light
// and dark, until `context` goes. Nothing is asked of the desktop for it: the changes are those
// systemIsDark follows once it has been asked. Main thread only.
void onDarknessChanged(QObject* context, std::function<void(bool dark)> changed);

// Calls `changed` each time the settings portal on `bus` reports a new colour scheme (true for
// dark, false for light or no preference), until `context` goes.
void followPortalDarkness(const QDBusConnection& bus, QObject* context, std::function<void(bool dark)> changed);

// The settings portal's answer on `bus`: true for dark, false for light or no preference; none
// when no portal answers within `timeoutMs`.
std::optional<bool> portalPrefersDark(const QDBusConnection& bus, int timeoutMs = 250);

} // namespace kestrove::platform
