#pragma once

#include <QString>

namespace kestrove::platform {

// Whether a picture's metadata holds GPS data (a place, of any content), as file information
// reports it. False when the file can't be read as a picture.
bool pictureHasLocation(const QString& path);

} // namespace kestrove::platform
