#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the same under AddressSanitizer and
# UndefinedBehaviorSanitizer (VALKO_SKIP_SANITIZERS=1 skips that second pass), and the fuzz targets for a
# bounded time (VALKO_SKIP_FUZZ=1 skips them).
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup/install-deps.sh

# The layout of what the last commit and the working tree changed (skipped without clang-format or git).
./tools/format/check-format.sh "${VALKO_FORMAT_BASE:-HEAD~1}"

jobs=$(nproc)
display_jobs=$(( jobs > 3 ? jobs / 2 : 1 ))
export VALKO_DRY_RUN=1

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 -LE display)
  # Display tests: each on an X server of its own (Xvfb, Mesa's software GL, see cmake/run-with-xvfb.sh),
  # fewer at a time, since software rendering keeps several cores busy.
  (cd "$dir" && ctest -j "$display_jobs" --output-on-failure --timeout 300 -L display --no-tests=ignore)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ "${VALKO_SKIP_SANITIZERS:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DVALKO_SANITIZE=ON -DVALKO_BUILD_BENCH=OFF
fi
if [ "${VALKO_SKIP_FUZZ:-0}" != 1 ] && [ -x tests/fuzz/run_fuzz.sh ]; then
  # Every fuzz target runs for a bounded time on random input; a crash or a sanitizer report fails the run.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALKO_FUZZ=ON -DVALKO_BUILD_BENCH=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  ./tests/fuzz/run_fuzz.sh build-fuzz "${VALKO_FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
