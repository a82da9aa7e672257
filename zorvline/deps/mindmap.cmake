# The mind-map views (canvas, node views, PNG export).
list(APPEND ZORVLINE_EXTRA_LIBS zorv_mindmap_widgets)
