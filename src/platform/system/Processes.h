#pragma once

#include <QString>

namespace kestrove::platform {

// Whether a process of this user runs the program at `executable` (links resolved on both
// sides), as /proc tells.
bool isExecutableRunning(const QString& executable);

// Whether a sandboxed app of this user with the app id `id` runs now: each running instance
// leaves its description under $XDG_RUNTIME_DIR/.flatpak/<instance>/info.
bool isFlatpakAppRunning(const QString& id);

// Whether the system's package manager owns the file (it came with a package, so the package
// manager removes it, not the user).
bool ownedByPackage(const QString& path);

} // namespace kestrove::platform
