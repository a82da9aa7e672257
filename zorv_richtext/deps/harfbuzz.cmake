# The math typesetter reads the OpenType MATH table of its font through HarfBuzz.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_RICHTEXT_HARFBUZZ REQUIRED harfbuzz)
include_directories(SYSTEM ${ZORV_RICHTEXT_HARFBUZZ_INCLUDE_DIRS})
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS ${ZORV_RICHTEXT_HARFBUZZ_LINK_LIBRARIES})
