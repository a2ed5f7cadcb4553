#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/tarnwick ]; then
  echo "run.sh: the program 'tarnwick' is not part of this build yet (see README.md)." >&2
  exit 1
fi
exec ./build/bin/tarnwick "$@"
