/*
 * Follows the active window to its identity and then to an app name, returning no value as soon as
 * the window or its identity can't be had.
 */
#include "clipboard/FrontApp.h"

#include "core/Texts.h"
#include "platform/desktop/DesktopEntries.h"
#include "platform/x11/Ewmh.h"
#include "platform/x11/WindowIdentity.h"

namespace kestrove {

std::optional<QString> frontAppName()
{
    const std::optional<quint32> window = platform::activeWindow();
    if (!window) return std::nullopt;
    const std::optional<platform::WindowIdentity> identity = platform::windowIdentity(*window);
    if (!identity) return std::nullopt;
    if (std::optional<QString> name =
            platform::desktopAppName(identity->pid, identity->instance, identity->className, turkishUI()))
        return name;
    // The class goes before the instance, and an empty one counts as missing.
    if (!identity->className.isEmpty()) return identity->className;
    if (!identity->instance.isEmpty()) return identity->instance;
    return std::nullopt;
}

} // namespace kestrove
