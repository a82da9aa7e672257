# The sync engine: its data kinds, and the back ends the sync facade drives.
list(APPEND ZORVLINE_EXTRA_LIBS zorvkeep)
