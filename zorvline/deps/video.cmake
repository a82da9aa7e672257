# The video player of notes plays through libmpv (zorvline/deps/apt.txt). Only the library is
# linked: the package's compile flags (-D_REENTRANT from its dependencies) would differ from
# the shared precompiled header's and cost the App every precompiled header. Its headers lie
# in the system folder.
find_library(ZORV_MPV_LIBRARY NAMES mpv REQUIRED)
find_path(ZORV_MPV_INCLUDE mpv/render.h REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS ${ZORV_MPV_LIBRARY})
# Keeping the screen awake while a video plays is a D-Bus call.
find_package(Qt6 REQUIRED COMPONENTS DBus)
list(APPEND ZORVLINE_EXTRA_LIBS Qt6::DBus)
