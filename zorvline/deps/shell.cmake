# The app shell's loopback single-instance channel awaits sockets.
list(APPEND ZORVLINE_EXTRA_LIBS QCoro6::Network)
