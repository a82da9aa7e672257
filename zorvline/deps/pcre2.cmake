# Permission rule patterns run on PCRE2 itself, for its match limit and "$" at the end only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVLINE_PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
list(APPEND ZORVLINE_EXTRA_LIBS PkgConfig::ZORVLINE_PCRE2_16)
