#pragma once
// The OpenSSL functions this program uses (digests, ciphers, key derivation, random bytes),
// from libcrypto opened at their first use (lazy_library.h): linked with the program, it was
// mapped and bound at every start for what only sync, encryption at rest and hashing need.
#include "zorvline_shared/lazy_library.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace zorv {

#define ZORV_CRYPTO_FUNCTIONS(F)                                                                                       \
    F(EVP_MD_CTX_new)                                                                                                  \
    F(EVP_MD_CTX_free)                                                                                                 \
    F(EVP_DigestInit_ex)                                                                                               \
    F(EVP_DigestUpdate)                                                                                                \
    F(EVP_DigestFinal_ex)                                                                                              \
    F(EVP_sha256)                                                                                                      \
    F(EVP_CIPHER_CTX_new)                                                                                              \
    F(EVP_CIPHER_CTX_free)                                                                                             \
    F(EVP_CIPHER_CTX_ctrl)                                                                                             \
    F(EVP_CipherInit_ex)                                                                                               \
    F(EVP_CipherUpdate)                                                                                                \
    F(EVP_EncryptInit_ex)                                                                                              \
    F(EVP_EncryptUpdate)                                                                                               \
    F(EVP_EncryptFinal_ex)                                                                                             \
    F(EVP_DecryptInit_ex)                                                                                              \
    F(EVP_DecryptUpdate)                                                                                               \
    F(EVP_DecryptFinal_ex)                                                                                             \
    F(EVP_aes_256_gcm)                                                                                                 \
    F(EVP_aes_256_ctr)                                                                                                 \
    F(PKCS5_PBKDF2_HMAC)                                                                                               \
    F(RAND_bytes)

ZORV_LAZY_FUNCTIONS(CryptoFunctions, ZORV_CRYPTO_FUNCTIONS)

// The functions, libcrypto opened at the first call; throws LazyLibraryError when it cannot be
// (and tries again at the next call).
const CryptoFunctions &crypto();

} // namespace zorv
