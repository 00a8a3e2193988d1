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

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/stall_tests "$@"

export VALKO_SOFTWARE_KILL_RUNS=$runs VALKO_UPGRADE_KILL_RUNS=$runs
run_kill_cases "$binary" '*Points/InstallKillTest.*:*Points/UpgradeKillTest.*' "$out" "$parallel" ||
    { echo "no kill cases in $binary" >&2; exit 2; }

printf '%-28s %5s %26s %19s %18s\n' point runs booted-a-running-version scripts-run-twice store-told-wrong
# In the order the binary lists them: installs first, then upgrades.
while read -r name; do
    sed -n 's/^kill-table: //p' "$(kill_case_file "$out" "$name")" | awk '{ printf "%-28s %5s %26s %19s %18s\n", $1, $2, $3, $4, $5 }'
done <"$out/cases"
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|run [0-9]+|timed out|not ended'
