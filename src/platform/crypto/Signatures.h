#pragma once

#include <QByteArray>
#include <QString>

namespace kestrove::platform {

// A release file's signature covers the file together with the version it is released as: the
// message is the text "Kestrove release <version>\n" followed by the file's bytes, signed with
// libsodium's multi-part Ed25519 (crypto_sign_init/update/final, Ed25519ph). So a signature
// made for 1.4.0 never passes for a file announced as 1.4.2. The signature is the 64 raw bytes.
bool verifyRelease(const QByteArray& file, const QString& version, const QByteArray& signature,
                   const QByteArray& publicKey);

// The maker's side: the signature of `file` as `version` under a 64-byte libsodium secret key;
// empty for a key of the wrong size.
QByteArray signRelease(const QByteArray& file, const QString& version, const QByteArray& secretKey);

struct SigningKeys {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};
// A new key pair.
SigningKeys makeSigningKeys();
// The public half of a 64-byte secret key; empty for a key of the wrong size.
QByteArray publicKeyOf(const QByteArray& secretKey);

} // namespace kestrove::platform
