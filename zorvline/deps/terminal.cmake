# The terminal emulator model is a libvterm screen (zorvline/deps/apt.txt). The library is opened
# with the first terminal (lazy_library.h), so it is not linked and the App keeps the shared
# precompiled header; its header lies in the system folder. The tests that drive libvterm
# themselves link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORV_VTERM REQUIRED vterm)
find_library(ZORV_VTERM_LIBRARY NAMES vterm HINTS ${ZORV_VTERM_LIBRARY_DIRS} REQUIRED)
zorv_check_soname(${ZORV_VTERM_LIBRARY} libvterm.so.0 src/features/terminal/desktop/terminal_emulator.cpp)
list(APPEND ZORVLINE_TEST_EXTRA_LIBS ${ZORV_VTERM_LIBRARY})
