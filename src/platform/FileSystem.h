#pragma once

#include <QString>

namespace kestrove::platform {

enum class MoveOutcome { moved, taken, failed };

// Moves a file or folder to `to` without ever replacing what is there: renameat2 with
// RENAME_NOREPLACE, and across file systems a copy to a hidden name in the target folder that
// is then renamed the same way, after which the source is removed. `taken` means the name is
// in use; `failed` any other reason, with the system's text in `error`.
MoveOutcome moveNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// Same device and inode (Linux file systems are case-sensitive, so paths alone don't say).
bool sameFile(const QString& a, const QString& b);

// The XDG folders, without a trailing slash.
QString downloadsFolder();
QString desktopFolder();
QString dataFolder();   // $XDG_DATA_HOME/Kestrove
QString configFolder(); // $XDG_CONFIG_HOME/kestrove
// $XDG_CACHE_HOME/kestrove/tmp, made with mode 0700 when missing.
QString privateTempFolder();

} // namespace kestrove::platform
