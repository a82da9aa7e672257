# Markdown is read through cmark-gfm (with its table, strike-through and task-list
# extensions), for the rich-text codec and the block editor's import alike. Both libraries are
# opened at the first parse (src/codec/cmark_functions.h), so they are not linked: only their
# headers are used here.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_RICHTEXT_CMARK_GFM REQUIRED libcmark-gfm)
include_directories(SYSTEM ${ZORV_RICHTEXT_CMARK_GFM_INCLUDE_DIRS})
find_library(ZORV_RICHTEXT_CMARK_FILE NAMES cmark-gfm HINTS ${ZORV_RICHTEXT_CMARK_GFM_LIBRARY_DIRS} REQUIRED)
find_library(ZORV_RICHTEXT_CMARK_EXTENSIONS_FILE NAMES cmark-gfm-extensions
  HINTS ${ZORV_RICHTEXT_CMARK_GFM_LIBRARY_DIRS} REQUIRED)
zorv_check_soname(${ZORV_RICHTEXT_CMARK_FILE} libcmark-gfm.so.0.29.0.gfm.6 src/codec/markdown_tree.cpp)
zorv_check_soname(${ZORV_RICHTEXT_CMARK_EXTENSIONS_FILE} libcmark-gfm-extensions.so.0.29.0.gfm.6
  src/codec/markdown_tree.cpp)
