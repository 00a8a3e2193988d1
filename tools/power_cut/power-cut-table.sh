#!/usr/bin/env bash
# The power-cut table of a software install and an upgrade: every step of each, RUNS stopped runs per step with
# images at 0, 6 and 15 s after the stop, each image booted through the real stall. Prints per step and delay
# the images whose next boot found the old state whole, the new one whole, or something BAD (an empty or short
# file behind a mark, a success reported for a package not installed, a stall that did not start), and the
# reasons of the bad ones. Too long for ctest: the tests there take a few steps at 0 and 6 s.
#
#   tools/power_cut/power-cut-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL]
#
# Defaults: build, 5 runs per step, 2 steps at a time. Needs root and loop devices (each step uses two).
set -euo pipefail

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/stall_tests "${1:-build}" "${2:-5}" "${3:-2}"

export VALKO_POWER_CUT_TABLE=1 VALKO_POWER_CUT_RUNS=$runs VALKO_POWER_CUT_DELAYS="0 6 15"
run_kill_cases "$binary" '*Points/InstallPowerCutTest.*:*Points/UpgradePowerCutTest.*' "$out" "$parallel" ||
    { echo "no power-cut cases in $binary" >&2; exit 2; }

printf '%-16s %-16s %5s %6s %5s %5s %5s\n' kind step delay images old new BAD
while read -r name; do
    kind=install
    [[ $name == *Upgrade* ]] && kind=upgrade
    sed -n 's/^power-cut-table: //p' "$(kill_case_file "$out" "$name")" |
        awk -v kind="$kind" '
            { key = $1 " " $2; if (!(key in images)) order[++n] = key; images[key]++
              if ($3 == "old") old[key]++; else if ($3 == "new") young[key]++; else bad[key]++ }
            END { for (i = 1; i <= n; i++) { k = order[i]; split(k, part, " ")
                  printf "%-16s %-16s %5s %6d %5d %5d %5d\n", kind, part[1], part[2], images[k], old[k], young[k], bad[k] } }'
done <"$out/cases"
echo
echo "bad images (step delay reasons):"
while read -r name; do
    sed -n 's/^power-cut-table: \([^ ]* [^ ]*\) BAD /  \1 /p' "$(kill_case_file "$out" "$name")"
done <"$out/cases" | sort | uniq -c
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|run [0-9]+|timed out|not stopped|power-cut:'
