#!/usr/bin/env bash
# Renders each page and dialog of the program with sample data to PNG files
# (offscreen on a 1280x1024 screen, as the X server tests use, with a
# private home so no user settings are read or written),
# at the default palette and again under a dark one (files *-dark.png);
# without --prebuilt it then copies the top-level README's two pictures into
# docs/images.
#   scripts/screenshots.sh [--prebuilt] [build folder] [output folder]
# Installs what it needs (scripts/setup.sh build run screenshots) and builds
# the target app_screenshots; a build folder it configures itself gets the
# CI build type without benchmarks. With --prebuilt (as the tests call it)
# it only runs bin/app_screenshots of the build folder.
# Defaults: build-screenshots, <build folder>/screenshots.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prebuilt=0
if [ "${1:-}" = "--prebuilt" ]; then
  prebuilt=1
  shift
fi
build="${1:-$root/build-screenshots}"
out="${2:-$build/screenshots}"
program="$build/bin/app_screenshots"
if [ "$prebuilt" = 0 ]; then
  "$root/scripts/setup.sh" build run screenshots
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=CI -DTARNWICK_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target app_screenshots -j "$(nproc)"
fi
if [ ! -x "$program" ]; then
  echo "screenshots.sh: $program is missing; build the target app_screenshots first." >&2
  exit 1
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
mkdir -p "$out"
rm -f "$out"/*.png
# Offscreen's own screen is 800x600, smaller than the wizard needs: there
# its pages would scroll, which no picture is meant to show.
desktop="$home/screen-desktop.json"
echo '{"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]}' \
  > "$desktop"
run() {
  rm -rf "$home/.config" "$home/.local"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="offscreen:configfile=$desktop" "$@"
}
for palette in "" --dark; do
  run "$program" $palette "$out"
done
# The end-of-export boxes at twice the size, light and dark, on a screen as
# a 4K one at 200 % gives.
screen="$home/screen-4k.json"
echo '{"screens": [{"name": "4k", "x": 0, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96}]}' > "$screen"
for palette in "" --dark; do
  run env QT_QPA_PLATFORM="offscreen:configfile=$screen" QT_SCALE_FACTOR=2 \
    "$program" $palette --completion -scale2 "$out"
done
# The data view once more at twice the size, and under a German locale
# (built once into the build folder when the system has none; without it
# the dates follow Qt's German and the C library's default).
run env QT_SCALE_FACTOR=2 "$program" --data-view -scale2 "$out"
locales="$build/locales"
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && [ ! -d "$locales/de_DE.UTF-8" ] &&
   command -v localedef >/dev/null && [ -d /usr/share/i18n/locales ]; then
  mkdir -p "$locales"
  localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" >/dev/null 2>&1 ||
    echo "screenshots.sh: the German locale could not be built" >&2
fi
german=(LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8)
[ -d "$locales/de_DE.UTF-8" ] && german+=(LOCPATH="$locales")
run env "${german[@]}" "$program" --data-view -de "$out"
count=$(find "$out" -name '*.png' | wc -l)
echo "screenshots.sh: $count pictures in $out"
[ "$count" -gt 0 ]
# The top-level README's pictures (docs/images/README.md), when not run by
# the tests.
if [ "$prebuilt" = 0 ]; then
  cp "$out/30-progress-running.png" "$root/docs/images/wizard.png"
  cp "$out/85-query-builder-design-pane.png" "$root/docs/images/designer.png"
  echo "screenshots.sh: docs/images/wizard.png and designer.png copied"
fi
