#pragma once

#include <QString>

#include <vector>

namespace kestrove::platform {

// One entry of a folder, as the folder itself lists it.
struct ListedItem {
    QString name;
    bool regularFile = false; // a plain file; links, folders and devices are not
};

// The direct contents of a folder, "." and ".." left out, in the order the file system gives.
// Never follows a link to decide what an entry is. Throws PlatformError with the system's
// reason when the folder can't be listed (missing, not a folder, no permission).
std::vector<ListedItem> listFolder(const QString& folder);

} // namespace kestrove::platform
