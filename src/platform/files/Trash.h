#pragma once

#include "platform/files/FileSystem.h"

#include <QString>
#include <optional>

namespace kestrove::platform {

// Where an item went in the desktop's Trash (freedesktop Trash: the home trash, or the
// .Trash-UID folder at the top of another disk), so that it can be put back.
struct TrashedItem {
    QString original; // where it was
    QString inTrash;  // where it is now, inside the trash's "files" folder
    friend bool operator==(const TrashedItem&, const TrashedItem&) = default;
};

// The home trash: $XDG_DATA_HOME/Trash (~/.local/share/Trash by default).
QString homeTrashFolder();

// Moves a file or folder to the Trash (the home trash is made, 0700, when missing). None (and the
// reason in `error`) when it couldn't go, or when it didn't arrive in a trash (it is then put
// back where it was).
std::optional<TrashedItem> moveToTrash(const QString& path, QString* error = nullptr);

// Puts a trashed item back where it was, never replacing what is there now (`taken`), and
// removes its .trashinfo record so the file manager no longer lists it.
MoveOutcome putBack(const TrashedItem& item, QString* error = nullptr);

// The .trashinfo record of an item in a trash's "files" folder.
QString trashInfoPath(const QString& inTrash);

} // namespace kestrove::platform
