#pragma once
// AES-256-GCM sealing of small secrets: the sealed form is nonce (12 bytes) | cipher
// text | tag (16 bytes). Failures of the crypto library throw std::runtime_error.
#include <QByteArray>

#include <optional>

namespace zorv::aesgcm {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

// `count` bytes from the system's secure random source.
QByteArray randomBytes(int count);
// `aad` is authenticated with the text but not stored.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &aad = {});
// None when the tag does not match (another key, other aad, altered text) or the input is short.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &aad = {});

} // namespace zorv::aesgcm
