#pragma once

#include <QByteArray>

namespace kestrove::platform {

// Whether `signature` is the maker's Ed25519 signature of `message` under `publicKey` (32 raw
// bytes). False for keys or signatures of the wrong size.
bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);

} // namespace kestrove::platform
