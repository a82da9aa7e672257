# The whiteboard model: drawboard card previews paint its elements.
list(APPEND ZORVLINE_EXTRA_LIBS zorv_draw)
