#!/usr/bin/env bash
# Power cuts while the stall downloads and installs a software package and a marketing package: every step of
# both, RUNS runs per step, each run's disk imaged DELAYS seconds after the stop and booted again. Prints the
# table: kind, step, delay (s), images, images whose next boot installed the new package whole, images that kept
# the old state, bad images (an empty or short file behind a mark, a script run on files not whole or twice, an
# install reported that did not run, no settled state), and the cases that failed.
#
#   tools/power_cut/power-cut-download-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL] [DELAYS] [STEPS]
#
# Defaults: build, 5 runs per step, 2 cases at a time, delays "0 6 15", every step (STEPS: a gtest filter on the
# cases, such as '*Marketing*:*Staged'). Needs root and loop devices (as
# ./test.sh runs); each case has a disk and a network port of its own on loopback.
set -euo pipefail

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/power_cut/stall_power_cut_tests "${1:-build}" "${2:-5}" "${3:-2}"
"$(dirname "$0")/power-cut.sh" check

export VALKO_POWER_CUT_RUNS=$runs VALKO_POWER_CUT_DELAYS=${4:-0 6 15}
run_kill_cases "$binary" "${5:-*DownloadPowerCutTable.*}" "$out" "$parallel" --gtest_also_run_disabled_tests ||
    { echo "no power-cut cases in $binary" >&2; exit 2; }

printf '%-10s %-18s %5s %6s %6s %4s %4s\n' kind step delay images whole old bad
while read -r name; do
    sed -n 's/^power-cut: //p' "$(kill_case_file "$out" "$name")" |
        awk '{ printf "%-10s %-18s %5s %6s %6s %4s %4s\n", $1, $2, $3, $4, $5, $6, $7 }'
done <"$out/cases"
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|image [0-9]+|run [0-9]+|timed out|not stopped|marked complete|bytes\)'
