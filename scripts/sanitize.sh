#!/usr/bin/env bash
# Builds the Sanitize type (AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-sanitize and runs the tests under it:
#
#   scripts/sanitize.sh           builds everything, runs every test
#   scripts/sanitize.sh fuzz      builds the programs with damage and fuzz
#                                 cases, runs the tests labelled `fuzz`
#
# Any report of a sanitizer fails its test. JOBS sets the parallel jobs
# (default: all processors).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${JOBS:-$(nproc)}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTARNWICK_BUILD_BENCH=OFF >/dev/null

# LeakSanitizer reports at exit; lsan.supp lists what the C library keeps
# for the life of the process.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

case "${1:-all}" in
  all)
    cmake --build build-sanitize -j "$jobs"
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  fuzz)
    cmake --build build-sanitize -j "$jobs" --target fuzz_tests
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L fuzz
    ;;
  *)
    echo "usage: scripts/sanitize.sh [all|fuzz]" >&2
    exit 2
    ;;
esac
