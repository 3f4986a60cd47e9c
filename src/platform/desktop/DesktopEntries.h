#pragma once

#include <QString>

#include <optional>

namespace kestrove::platform {

// The name the desktop shows for the app a process runs: the Name of its desktop entry, in
// Turkish when asked and the entry has it. The entry is the one the process was launched from
// (GIO_LAUNCHED_DESKTOP_FILE), else one whose StartupWMClass or file name matches the
// window's WM_CLASS, else one whose Exec runs the process's program. None when no entry fits.
std::optional<QString> desktopAppName(qint64 pid, const QString& instance, const QString& className, bool turkish);

} // namespace kestrove::platform
