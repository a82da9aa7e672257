#include "zorvline_shared/crypto_functions.h"

#include <openssl/opensslv.h>

#define ZORV_CRYPTO_STRING(x) #x
#define ZORV_CRYPTO_SONAME(version) "libcrypto.so." ZORV_CRYPTO_STRING(version)

namespace zorv {

const CryptoFunctions &crypto() {
    // The soname of the OpenSSL the headers are of.
    static LazyLibrary library(ZORV_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION));
    static const CryptoFunctions functions(library);
    return functions;
}

} // namespace zorv
