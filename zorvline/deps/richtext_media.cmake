# Revealing a note's media file asks the desktop's file manager over the session bus.
find_package(Qt6 REQUIRED COMPONENTS DBus)
list(APPEND ZORVLINE_EXTRA_LIBS Qt6::DBus)
