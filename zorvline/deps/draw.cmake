# The whiteboard model: drawboard card previews paint its elements.
list(APPEND ZORVLINE_EXTRA_LIBS zorv_draw)
# The canvas view, for the screenshot mode's whiteboard page.
list(APPEND ZORVLINE_EXTRA_LIBS zorv_draw_widgets)
