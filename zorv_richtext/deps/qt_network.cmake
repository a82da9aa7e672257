# The cover image of a video block is fetched over http(s) with Qt's network access.
list(APPEND ZORV_RICHTEXT_EXTRA_LIBS Qt6::Network)
