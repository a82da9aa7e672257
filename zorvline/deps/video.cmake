# The video player of notes plays through libmpv (zorvline/deps/apt.txt). The player loads the
# library when it makes its first player (it and its two hundred dependencies would cost every
# start of the program); only its headers are used here, and they lie in the system folder (the
# package's compile flags, -D_REENTRANT from its dependencies, would differ from the shared
# precompiled header's and cost the App every precompiled header).
find_library(ZORV_MPV_LIBRARY NAMES mpv REQUIRED)
find_path(ZORV_MPV_INCLUDE mpv/render.h REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS ${CMAKE_DL_LIBS})
# Keeping the screen awake while a video plays is a D-Bus call.
find_package(Qt6 REQUIRED COMPONENTS DBus)
list(APPEND ZORVLINE_EXTRA_LIBS Qt6::DBus)
