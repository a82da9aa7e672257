# Taking an avatar with the camera (Qt Multimedia: capture session and video sink).
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
list(APPEND ZORVLINE_EXTRA_LIBS Qt6::Multimedia)
