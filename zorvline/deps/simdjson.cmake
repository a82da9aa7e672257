# The note card media walk reads note contents with simdjson (zorv_editor/deps/apt.txt).
find_package(simdjson REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS simdjson::simdjson)
