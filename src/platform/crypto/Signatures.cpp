/*
 * Signs release files and checks their signatures with libsodium, and makes the keys for it.
 * Signing and checking both feed their message through hashRelease, so the two can't drift apart;
 * a change there makes signatures issued earlier fail. Each public function starts libsodium
 * itself, so callers need no set-up, and reports failure as false or as empty arrays.
 */
#include "platform/crypto/Signatures.h"

#include <sodium.h>

namespace kestrove::platform {

namespace {

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// The version goes in front of the file, ended by a line break; a plain dotted version holds
// none, so no two (version, file) pairs give the same message.
void hashRelease(crypto_sign_state* state, const QByteArray& file, const QString& version)
{
    // Version 1.4.0 gives "Kestrove release 1.4.0" and a line break, 23 bytes, hashed ahead of the
    // file.
    const QByteArray statement = "Kestrove release " + version.toUtf8() + '\n';
    crypto_sign_init(state);
    crypto_sign_update(state, bytes(statement), static_cast<unsigned long long>(statement.size()));
    crypto_sign_update(state, bytes(file), static_cast<unsigned long long>(file.size()));
}

} // namespace

bool verifyRelease(const QByteArray& file, const QString& version, const QByteArray& signature,
                   const QByteArray& publicKey)
{
    // sodium_init gives 1 when it has run before, so only a negative value is a failure.
    if (sodium_init() < 0) return false;
    // libsodium takes bare pointers and reads fixed lengths from them, so a shorter array would be
    // read past its end.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    crypto_sign_state state;
    hashRelease(&state, file, version);
    QByteArray copy = signature; // final_verify takes a non-const pointer
    return crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(copy.data()), bytes(publicKey)) == 0;
}

QByteArray signRelease(const QByteArray& file, const QString& version, const QByteArray& secretKey)
{
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    crypto_sign_state state;
    hashRelease(&state, file, version);
    QByteArray signature(crypto_sign_BYTES, 0);
    if (crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 bytes(secretKey)) != 0)
        return {};
    return signature;
}

SigningKeys makeSigningKeys()
{
    SigningKeys keys{QByteArray(crypto_sign_PUBLICKEYBYTES, 0), QByteArray(crypto_sign_SECRETKEYBYTES, 0)};
    if (sodium_init() < 0 || crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                                                 reinterpret_cast<unsigned char*>(keys.secretKey.data())) != 0)
        return {};
    return keys;
}

QByteArray publicKeyOf(const QByteArray& secretKey)
{
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
    // The second half of a libsodium secret key is the public key, so this copies 32 bytes out.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), bytes(secretKey));
    return publicKey;
}

} // namespace kestrove::platform
