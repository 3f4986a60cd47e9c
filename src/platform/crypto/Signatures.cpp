#include "platform/crypto/Signatures.h"

#include <sodium.h>

namespace kestrove::platform {

bool verifySignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (sodium_init() < 0) return false;
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace kestrove::platform
