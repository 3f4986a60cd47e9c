#pragma once

#include <QString>

namespace kestrove::platform {

// Swaps two items in one step (renameat2 with RENAME_EXCHANGE), so that at no moment is either
// path missing: the way a program's folder is replaced by a staged new one.
bool exchangePaths(const QString& a, const QString& b, QString* error = nullptr);

// Puts `staged` at `target` in one step, replacing what is there (rename(2)): for a program
// replacing its own file, never for a user's files.
bool replaceWith(const QString& staged, const QString& target, QString* error = nullptr);

} // namespace kestrove::platform
