# The import reads the databases of other spaces and of earlier versions read-only,
# through SQLite's own interface (the local store opens files only to create and upgrade them).
list(APPEND ZORVLINE_EXTRA_LIBS SQLite::SQLite3)
