# The HTML reader walks the tree that zorv_html parses with gumbo: only gumbo's header is used
# here; the library is zorv_html's, opened at its first parse.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_RICHTEXT_GUMBO REQUIRED gumbo)
include_directories(SYSTEM ${ZORV_RICHTEXT_GUMBO_INCLUDE_DIRS})
