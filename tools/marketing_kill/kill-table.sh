#!/usr/bin/env bash
# Runs the kill -9 cases of the marketing install, RUNS runs per point, and prints the table: point, runs, and
# what the restarted stall booted to (the old content, the new, none), and in how many runs the package then
# ended installed whole (and the cases that failed).
#
#   tools/marketing_kill/kill-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL]
#
# Defaults: build, 10 runs per point, 4 cases at a time. Each case runs its own stall in a temporary folder of
# its own, with no store.
set -euo pipefail

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/marketing_program/stall_marketing_program_tests "$@"

export VALKO_MARKETING_KILL_RUNS=$runs
run_kill_cases "$binary" 'Points/MarketingKillTest.*' "$out" "$parallel" ||
    { echo "no kill cases in $binary" >&2; exit 2; }

printf '%-18s %5s %11s %11s %12s %10s\n' point runs booted-old booted-new booted-none installed
order="CheckInbox ClearStagingArea StagePkgs MergeMedia SwapInFolders Swapped Installed ClearInbox UnlockInbox"
cat "$out"/*.txt | sed -n 's/^kill-table: //p' |
    awk -v order="$order" 'BEGIN { n = split(order, names); for (i = 1; i <= n; i++) rank[names[i]] = i }
        { print rank[$1], $0 }' | sort -k1,1n | cut -d' ' -f2- |
    awk '{ printf "%-18s %5s %11s %11s %12s %10s\n", $1, $2, $3, $4, $5, $6 }'
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|run [0-9]+|run state|timed out'
