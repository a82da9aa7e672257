# The clipboard adapter reads and writes the system clipboard through QtGui (no widgets).
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS Qt6::Gui)
