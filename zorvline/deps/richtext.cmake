# The rich-text editor view (its debug page now; the note editors later).
list(APPEND ZORVLINE_EXTRA_LIBS zorv_richtext)
