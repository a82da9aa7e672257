#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring.
set -euo pipefail
if [ -z "${ZORV_IN_SECRET_SESSION:-}" ]; then
  export ZORV_IN_SECRET_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'test-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
"$@"
