#!/bin/sh
# Real X input needs Qt's X platform: chosen when xdotool is there (and a display to draw on: the
# test main starts an X server of its own for the process when Xvfb is there, so these cases run
# beside the others); otherwise the cases skip.
if command -v xdotool >/dev/null 2>&1; then
  if command -v Xvfb >/dev/null 2>&1; then
    export ZORV_TEST_OWN_DISPLAY=1 QT_QPA_PLATFORM=xcb
  elif [ -n "$DISPLAY" ]; then
    export QT_QPA_PLATFORM=xcb
  fi
fi
exec "$@"
