# The HTML reader parses with gumbo. The library goes in by its full path so that
# packages linking zorv_richtext need no target of this directory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_RICHTEXT_GUMBO REQUIRED gumbo)
include_directories(SYSTEM ${ZORV_RICHTEXT_GUMBO_INCLUDE_DIRS})
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS ${ZORV_RICHTEXT_GUMBO_LINK_LIBRARIES})
