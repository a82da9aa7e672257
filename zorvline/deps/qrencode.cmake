# The share dialog draws its QR codes with libqrencode (zorvline/deps/apt.txt). Only the
# library is linked; its header lies in the system folder.
find_library(ZORV_QRENCODE_LIBRARY NAMES qrencode REQUIRED)
find_path(ZORV_QRENCODE_INCLUDE qrencode.h REQUIRED)
list(APPEND ZORVLINE_EXTRA_LIBS ${ZORV_QRENCODE_LIBRARY})
