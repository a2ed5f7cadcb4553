#!/usr/bin/env bash
# Starts the built program under a real X server (xvfb-run, no TCP) with a
# private home, waits until xwininfo finds its window "Tarnwick", then ends
# the program. Fails when the window does not come within the time limit.
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime"
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-nolisten tcp -screen 0 1280x1024x24" bash -c '
  "$1" &
  pid=$!
  found=1
  # Poll for the window: it appears once the program has started.
  for _ in $(seq 1 300); do
    if xwininfo -root -tree | grep -q "\"Tarnwick\""; then found=0; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended before its window appeared" >&2; break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$found" = 0 ] && echo "window \"Tarnwick\" found"
  exit "$found"' bash "$program"
