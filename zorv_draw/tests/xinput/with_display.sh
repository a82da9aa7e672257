#!/bin/sh
# Real X input needs Qt's X platform: chosen when a display and xdotool are there; otherwise
# the cases skip.
if [ -n "$DISPLAY" ] && command -v xdotool >/dev/null 2>&1; then
  export QT_QPA_PLATFORM=xcb
fi
exec "$@"
