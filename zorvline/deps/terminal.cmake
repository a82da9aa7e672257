# The terminal emulator model is a libvterm screen (zorvline/deps/apt.txt). Only the library
# is linked, so the App keeps the shared precompiled header; its header lies in the system folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_VTERM REQUIRED vterm)
find_library(ZORV_VTERM_LIBRARY NAMES vterm HINTS ${ZORV_VTERM_LIBRARY_DIRS} REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS ${ZORV_VTERM_LIBRARY})
