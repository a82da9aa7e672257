# The app's file hashing (SHA-256 of asset files) uses OpenSSL's digest.
find_package(OpenSSL REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS OpenSSL::Crypto)
