#pragma once

#include <QString>

namespace kestrove::platform {

// Opening at login through the desktop's autostart folder: $XDG_CONFIG_HOME/autostart/
// kestrove.desktop, which starts `program` (an absolute path).
QString autostartEntryPath();

// Whether the entry is there and is ours: it starts this program.
bool isAutostartOn(const QString& program);

// Writes or removes the entry. Only an entry of ours is removed; one the user wrote for another
// program under the same name is left alone. False, and the reason, when it couldn't be done.
bool setAutostart(bool on, const QString& program, QString* error = nullptr);

// The Exec line's value for a program path, quoted as desktop entries want when it needs it.
QString execValue(const QString& program);

} // namespace kestrove::platform
