#!/usr/bin/env bash
# Runs the kill -9 cases of the software installs and upgrades, RUNS runs per point, and prints the table:
# point, runs, runs that booted a running version, runs whose script ran twice, runs whose store was told wrong
# (and the cases that failed). The upgrade cases are run when the test binary has them.
#
#   tools/software_kill/kill-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL]
#
# Defaults: build, 10 runs per point, 4 cases at a time. Each case runs the stall in a temporary folder of its
# own, on loopback.
set -euo pipefail

build=${1:-build}
runs=${2:-10}
parallel=${3:-4}
binary="$build/tests/stall/stall_tests"
[[ -x $binary ]] || { echo "no test binary at $binary" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$binary" --gtest_list_tests --gtest_filter='*Points/InstallKillTest.*:*Points/UpgradeKillTest.*' |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' >"$out/cases"
[[ -s $out/cases ]] || { echo "no kill cases in $binary" >&2; exit 2; }

export VALKO_SOFTWARE_KILL_RUNS=$runs VALKO_UPGRADE_KILL_RUNS=$runs VALKO_DRY_RUN=1
xargs -P "$parallel" -I{} sh -c '"$1" --gtest_filter="$2" >"$3/$(echo "$2" | tr / _).txt" 2>&1 || true' _ \
    "$binary" {} "$out" <"$out/cases"

printf '%-28s %5s %26s %19s %18s\n' point runs booted-a-running-version scripts-run-twice store-told-wrong
# In the order the binary lists them: installs first, then upgrades.
while read -r name; do
    file="$out/$(echo "$name" | tr / _).txt"
    sed -n 's/^kill-table: //p' "$file" | awk '{ printf "%-28s %5s %26s %19s %18s\n", $1, $2, $3, $4, $5 }'
done <"$out/cases"
failed=$(grep -l '^\[  FAILED  \]' "$out"/*.txt 2>/dev/null || true)
if [[ -n $failed ]]; then
    echo
    echo "failed cases:"
    for file in $failed; do
        echo "--- $(basename "$file" .txt)"
        grep -E 'Failure|Expected|Which is|actual|run [0-9]+|timed out|not ended' "$file" | head -40
    done
    exit 1
fi
