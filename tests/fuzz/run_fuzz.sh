#!/usr/bin/env bash
# Runs every fuzz binary of a build folder (configured with clang and -DVALKO_FUZZ=ON) for a bounded time,
# seeded from tests/fuzz/corpus/, up to <parallel> of them at once. New inputs and crash files go to a temporary
# folder, never the repository; a failing input is kept in <build-dir>/fuzz-artifacts/.
# Usage: tests/fuzz/run_fuzz.sh <build-dir> <seconds-per-binary> [<parallel>]
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <build-dir> <seconds-per-binary> [<parallel>]" >&2
  exit 2
fi
build_dir=$1
seconds=$2
parallel=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/corpus

mapfile -t binaries < <(find "$build_dir" -type f -name '*_fuzz' -perm -u+x | sort)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no fuzz binaries under $build_dir (configure with clang and -DVALKO_FUZZ=ON)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# fuzz_one BINARY: one target's run; its outcome is the file "status" in its own folder.
fuzz_one() {
  local binary=$1 name
  name=$(basename "$binary")
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts" "$work/$name/tmp"
  # The first folder receives the new inputs; the seed folder is only read. Whatever a target leaves in the
  # temporary folder goes with the run's own folder.
  if TMPDIR="$work/$name/tmp" "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" "$seeds" \
      > "$work/$name/log.txt" 2>&1; then
    echo 0 > "$work/$name/status"
  else
    echo 1 > "$work/$name/status"
  fi
}

running=0
for binary in "${binaries[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$binary" &
  running=$((running + 1))
done
wait

status=0
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  echo "== $name: ${seconds}s"
  if [ "$(cat "$work/$name/status" 2>/dev/null || echo 1)" != 0 ]; then
    status=1
    tail -n 60 "$work/$name/log.txt"
    for artifact in "$work/$name/artifacts/"*; do
      [ -e "$artifact" ] || continue
      kept="$build_dir/fuzz-artifacts/$name"
      mkdir -p "$kept"
      cp "$artifact" "$kept/"
      echo "failing input kept in $kept/$(basename "$artifact")"
    done
  else
    grep -E '^(stat::number_of_executed_runs|Done)' "$work/$name/log.txt" || true
  fi
done
exit $status
