# Markdown is read through cmark-gfm (with its table, strike-through and task-list
# extensions), for the rich-text codec and the block editor's import alike. The libraries
# go in by their full paths, as gumbo's do.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_RICHTEXT_CMARK_GFM REQUIRED libcmark-gfm)
include_directories(SYSTEM ${ZORV_RICHTEXT_CMARK_GFM_INCLUDE_DIRS})
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS ${ZORV_RICHTEXT_CMARK_GFM_LINK_LIBRARIES})
