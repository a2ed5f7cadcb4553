#!/usr/bin/env bash
# Builds the Sanitize type (AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs the tests under it:
#
#   scripts/sanitize.sh           builds everything, runs every test
#   scripts/sanitize.sh fuzz      builds the programs with damage and fuzz
#                                 cases, runs the tests labelled `fuzz`
#   scripts/sanitize.sh libfuzzer [SECONDS]
#                                 clang only: builds the libFuzzer programs
#                                 and runs each for SECONDS (default 60)
#
# COMPILER=gcc (the default) builds in build-sanitize, COMPILER=clang (clang
# 16, the first Debian 12 clang that takes the tree's C++20) in
# build-sanitize-clang. The two find different faults: clang's UBSan also
# reports misaligned references, and only clang builds libFuzzer programs.
# Any report of a sanitizer fails its test. JOBS sets the parallel jobs
# (default: all processors).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${JOBS:-$(nproc)}
mode=${1:-all}
case "${COMPILER:-gcc}" in
  gcc) build=build-sanitize; cc=gcc; cxx=g++ ;;
  clang) build=build-sanitize-clang; cc=clang-16; cxx=clang++-16 ;;
  *)
    echo "sanitize: COMPILER must be gcc or clang" >&2
    exit 2
    ;;
esac
if [ "$mode" = libfuzzer ] && [ "$cc" = gcc ]; then
  echo "sanitize: libfuzzer needs COMPILER=clang" >&2
  exit 2
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTARNWICK_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null

# gcc's AddressSanitizer makes the recogniser's frames several times larger:
# on the usual 8 MB stack the deepest texts the tests read within the depth
# limit are refused for stack (as a syntax error). The tests get the stack
# those frames need where the system allows it.
ulimit -s 65536 2>/dev/null || true

# LeakSanitizer reports at exit; lsan.supp lists what the C library keeps
# for the life of the process. Its entries name functions, so the reports
# need a symbolizer: gcc's runtime has one built in, clang's runs
# llvm-symbolizer and, not finding it under the name it looks for, reports
# bare addresses that no entry matches.
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

case "$mode" in
  all)
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    ;;
  fuzz)
    cmake --build "$build" -j "$jobs" --target fuzz_tests
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -L fuzz
    ;;
  libfuzzer)
    seconds=${2:-60}
    cmake --build "$build" -j "$jobs" --target libfuzzers
    # Each program keeps what it finds in a corpus folder of the build and
    # a failing input beside it.
    for program in "$build"/bin/*_fuzzer; do
      name=$(basename "$program")
      corpus="$build/fuzz-corpus/$name"
      mkdir -p "$corpus"
      echo "sanitize: $name for ${seconds}s"
      "$program" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build/$name-" "$corpus"
    done
    ;;
  *)
    echo "usage: [COMPILER=gcc|clang] scripts/sanitize.sh [all|fuzz|libfuzzer [SECONDS]]" >&2
    exit 2
    ;;
esac
