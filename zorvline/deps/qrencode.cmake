# The share dialog draws its QR codes with libqrencode (zorvline/deps/apt.txt). The library is
# opened at the first code drawn (lazy_library.h), so it is not linked; its header lies in the
# system folder.
find_library(ZORV_QRENCODE_LIBRARY NAMES qrencode REQUIRED)
find_path(ZORV_QRENCODE_INCLUDE qrencode.h REQUIRED)
zorv_check_soname(${ZORV_QRENCODE_LIBRARY} libqrencode.so.4
  src/features/note/ui/detail/dialog/share/share_qr_code.cpp)
