#!/usr/bin/env bash
# Builds the SQL Server stand-in (testkit/tds) alone in build-standin, makes
# its sample database "Sales" in a private temporary folder and runs the
# stand-in on it until Ctrl+C; the folder goes with it. Further arguments go
# to the stand-in (--port N, --login NAME, --password TEXT).
#   scripts/standin.sh [--port N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
./scripts/setup.sh build standin
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S . -B build-standin -G Ninja -DCMAKE_BUILD_TYPE=CI -DTARNWICK_BUILD_TESTS=OFF \
  -DTARNWICK_BUILD_BENCH=OFF -DTARNWICK_BUILD_GUI=OFF -DTARNWICK_BUILD_STANDIN=ON >/dev/null
cmake --build build-standin --target tds_standin -j "$(nproc)"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
echo "standin: making the sample database Sales in $data"
python3 tests/fixtures/tds/wire_db.py "$data/sales.db" "$data/sales.conv"
echo "standin: enter this server on the Source Database page; Ctrl+C ends the stand-in"
build-standin/bin/tds_standin --conversation tests/fixtures/catalog/serverdefault2008r2.conv \
  --conversation tests/fixtures/catalog/sql2008r2.conv --conversation "$data/sales.conv" \
  --database Sales="$data/sales.db" "$@"
