#!/usr/bin/env bash
# Runs every fuzz binary of a build folder (configured with clang and -DVALKO_FUZZ=ON) for a bounded time,
# seeded from tests/fuzz/corpus/. New inputs and crash files go to a temporary folder, never the repository.
# Usage: tests/fuzz/run_fuzz.sh <build-dir> <seconds-per-binary>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <build-dir> <seconds-per-binary>" >&2
  exit 2
fi
build_dir=$1
seconds=$2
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

status=0
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  echo "== $name: ${seconds}s"
  # The first folder receives the new inputs; the seed folder is only read.
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" "$seeds" \
      > "$work/$name/log.txt" 2>&1; then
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
