# Zip archives (zip_archive.h) are read and written through libzip (pkg-config: its CMake
# package also wants the separate zip tools). The library is opened at the first archive
# (lazy_library.h), so only its headers and soname are taken here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED libzip)
find_library(ZORV_LIBZIP_FILE NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
zorv_soname(ZORV_LIBZIP_SONAME ${ZORV_LIBZIP_FILE})
