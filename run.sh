#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup.sh build run
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF -DTARNWICK_BUILD_GUI=ON >/dev/null
# TW_JOBS limits the parallel compile jobs (one per core by default).
jobs=${TW_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: TW_JOBS must be a number of jobs, 1 or more, not '$jobs'." >&2
  exit 2
fi
cmake --build build-release -j "$jobs"
if [ ! -x build-release/bin/tarnwick ]; then
  echo "run.sh: the build left no build-release/bin/tarnwick; see docs/building.md to build it by hand." >&2
  exit 1
fi
exec ./build-release/bin/tarnwick "$@"
