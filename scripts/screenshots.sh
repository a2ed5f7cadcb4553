#!/usr/bin/env bash
# Renders each page and dialog of the program with sample data to PNG files
# (offscreen, with a private home so no user settings are read or written).
#   scripts/screenshots.sh [build folder] [output folder]
# Defaults: build, <build folder>/screenshots. The build must hold
# bin/app_screenshots (built with the tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$build/screenshots}"
program="$build/bin/app_screenshots"
if [ ! -x "$program" ]; then
  echo "screenshots.sh: $program is missing; build the target app_screenshots first." >&2
  exit 1
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
mkdir -p "$out"
rm -f "$out"/*.png
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
  "$program" "$out"
count=$(find "$out" -name '*.png' | wc -l)
echo "screenshots.sh: $count pictures in $out"
[ "$count" -gt 0 ]
