# Zip archives (zip_archive.h) are read and written through libzip (pkg-config: its CMake
# package also wants the separate zip tools).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
