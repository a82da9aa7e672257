#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring.
set -euo pipefail
if [ -z "${ZORV_IN_SECRET_SESSION:-}" ]; then
  export ZORV_IN_SECRET_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
# The keyring daemon lives until the D-Bus session ends and may still be writing its files:
# removing them is best effort, and the command's own status is what the run reports.
trap 'status=$?; rm -rf "$home" 2>/dev/null || { sleep 1; rm -rf "$home" 2>/dev/null; } || true; exit $status' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
# The daemon takes the Secret Service name a moment after it returns; a request before that
# has D-Bus start a second, locked daemon that waits for a password prompt forever.
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
"$@"
