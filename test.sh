#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
# - a compile-only pass with g++ (Debian's default compiler) checks that it builds the tree without a warning;
# - the sanitized build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the code -O1, the tests' own code
#   -O0) builds the programs, libraries, tools, benchmarks and fuzz targets, runs the whole suite (then the display
#   tests, each on an X server of its own), and every fuzz target for a bounded time;
# - with VALKO_SKIP_SANITIZERS=1 the normal build (the programs as ./run.sh builds them) builds everything and
#   runs the suite instead, without fuzzing. VALKO_SKIP_FUZZ=1 skips the fuzz runs; VALKO_FUZZ_SECONDS sets each
#   fuzz target's time (30 s). Each phase's wall time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")"

phase_names=()
phase_seconds=()
print_phases() {
  local i total=0
  echo "== Phase times"
  for i in "${!phase_names[@]}"; do
    printf '%-34s %5d s\n' "${phase_names[$i]}" "${phase_seconds[$i]}"
    total=$((total + phase_seconds[i]))
  done
  printf '%-34s %5d s\n' "total" "$total"
}
trap print_phases EXIT
# phase NAME COMMAND...: runs the command and records its wall time.
phase() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  phase_names+=("$name")
  phase_seconds+=($((SECONDS - start)))
}

phase "packages" ./tools/setup/install-deps.sh
# The layout of what the last commit and the working tree changed (skipped without clang-format or git).
phase "format" ./tools/format/check-format.sh "${VALKO_FORMAT_BASE:-HEAD~1}"

jobs=$(nproc)
# Most tests spend their time waiting on programs, sockets and timers: twice as many as there are cores. Software
# rendering keeps several cores busy: fewer display tests at a time, after the others; but never fewer than two,
# as one display test alone keeps two cores only about half busy.
test_jobs=$((2 * jobs))
display_jobs=$(( jobs > 3 ? jobs / 2 : 2 ))
export VALKO_DRY_RUN=1

# build DIR CMAKE-OPTIONS...: configures and builds a build folder.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_tests() {
  local dir=$1
  # A fresh build folder has no record of how long each test takes, and ctest would start the longest walks
  # last, leaving one slot busy at the end: it starts with the times of an earlier run instead.
  local costs=$dir/Testing/Temporary/CTestCostData.txt
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp tools/ctest/test-costs.txt "$costs"
  fi
  (cd "$dir" && ctest -j "$test_jobs" --output-on-failure --timeout 300 -LE display --no-tests=ignore)
  # Each display test on an X server of its own (Xvfb, Mesa's software GL, see cmake/run-with-xvfb.sh).
  (cd "$dir" && ctest -j "$display_jobs" --output-on-failure --timeout 300 -L display --no-tests=ignore)
}

# Debian's default compiler builds the tree warning-free as clang does: every object compiled with g++ at the
# default build's -O2 (-Wmaybe-uninitialized and other g++ warnings show only with optimisation), without debug
# info and without linking: the tests run in clang's build. The compiler cache makes a repeated check cheap.
gcc_check() {
  local dir=$1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" >/dev/null
  ninja -C "$dir" -t targets all | sed -n 's/\.o: .*/.o/p' | xargs ninja -C "$dir" -j "$jobs"
}
phase "g++ compile check" gcc_check build-gcc-check

if [ "${VALKO_SKIP_SANITIZERS:-0}" != 1 ]; then
  # Allocation and free stacks of 8 frames instead of 30: each allocation is unwound and stored; the checks are
  # the same, a report shows shorter stacks.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:malloc_context_size=8
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  symbolizer=$(command -v llvm-symbolizer || ls /usr/bin/llvm-symbolizer-* 2>/dev/null | head -n 1 || true)
  [ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH=$symbolizer
  fuzz=ON
  [ "${VALKO_SKIP_FUZZ:-0}" = 1 ] && fuzz=OFF
  # -O1 with line tables: the checks and readable stacks at a fraction of a debug build's test time. clang
  # compiles the tree in less than half gcc's time; one pass builds everything, the fuzz targets and benchmarks
  # too, so nothing is compiled twice.
  phase "sanitized build" build build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DVALKO_SANITIZE=ON -DVALKO_FUZZ=$fuzz -DVALKO_BUILD_BENCH=ON
  phase "sanitized tests" run_tests build-asan
  if [ "$fuzz" = ON ]; then
    # Every fuzz target on random input for a bounded time, as many at once as there are cores; a crash or a
    # sanitizer report fails the run. Unless VALKO_FUZZ_SECONDS says otherwise, the targets share about a minute of
    # wall time: 30 s each on eight cores, at least 10 s each on fewer.
    fuzz_targets=$(find build-asan/tests/fuzz -maxdepth 1 -type f -name '*_fuzz' -perm -u+x | wc -l)
    fuzz_rounds=$(( (fuzz_targets + jobs - 1) / jobs ))
    fuzz_seconds=$(( fuzz_rounds > 0 ? 60 / fuzz_rounds : 30 ))
    fuzz_seconds=$(( fuzz_seconds > 30 ? 30 : (fuzz_seconds < 10 ? 10 : fuzz_seconds) ))
    phase "fuzz" ./tests/fuzz/run_fuzz.sh build-asan "${VALKO_FUZZ_SECONDS:-$fuzz_seconds}" "$jobs"
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

if [ "${VALKO_SKIP_SANITIZERS:-0}" = 1 ]; then
  phase "normal build" build build -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  phase "normal tests" run_tests build
fi
echo "All tests passed."
