/*
 * Verifies Ed25519 signatures through OpenSSL's one-shot digest-verify calls; the key and context
 * are freed by unique_ptr on every return.
 */
#include "Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace Signature {

bool verify(const QByteArray &publicKey, const QByteArray &data, const QByteArray &signature)
{
    // Wrong lengths are refused before OpenSSL sees them, so the raw key read below always has
    // PublicKeySize bytes.
    if (publicKey.size() != PublicKeySize || signature.size() != SignatureSize)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), PublicKeySize),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes inside; any failed allocation or init gives false.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 signs the whole message in one pass.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
           == 1;
}

} // namespace Signature
