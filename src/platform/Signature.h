#pragma once

#include <QByteArray>

// Ed25519 signatures (OpenSSL): what the publisher signs, the program checks against the
// publisher's public key before it trusts a downloaded file.
namespace Signature {

constexpr int PublicKeySize = 32;
constexpr int SignatureSize = 64;

// True only when `signature` (64 raw bytes) is a valid signature of all of `data` under the
// 32-byte raw public key. Any other size of key or signature is false.
bool verify(const QByteArray &publicKey, const QByteArray &data, const QByteArray &signature);

} // namespace Signature
