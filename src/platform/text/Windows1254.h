#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrove::platform {

// Decodes Windows code page 1254 (Turkish), which Qt's own converters don't carry. Bytes the
// code page leaves undefined (0x81, 0x8D to 0x90, 0x9D, 0x9E) make the decoding fail.
std::optional<QString> decodeWindows1254(const QByteArray& bytes);

} // namespace kestrove::platform
