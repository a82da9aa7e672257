list(APPEND ZORVLINE_EXTRA_LIBS zorvline_local)
