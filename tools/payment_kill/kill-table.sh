#!/usr/bin/env bash
# Runs the kill -9 cases of the payment programs, RUNS runs per point, and prints the table:
# point, program killed, runs, charges booked, doubles, losses, charges to check (not booked, told to the store as
# errors for it to check), and the cases that failed.
#
#   tools/payment_kill/kill-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL] [kill|power-cut] [DELAYS]
#
# Defaults: build, 10 runs per point, 4 cases at a time, the kill cases. Each case starts its own store simulator,
# stall and payment processor in a temporary folder of its own, on loopback. "power-cut" runs power cuts at the
# same points instead (and where the host holds the sale): both programs stopped at once, their root folder on a
# disk of their own (tools/power_cut/power-cut.sh) whose image DELAYS ("0 6") seconds later is booted, RUNS runs
# per point and delay; it needs root and loop devices.
set -euo pipefail

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/stall_tests "${1:-build}" "${2:-10}" "${3:-4}"

export VALKO_PAYMENT_KILL_RUNS=$runs
filter='*Points/PaymentKillTest.*'
if [[ ${4:-kill} == power-cut ]]; then
    "$(dirname "$0")/../power_cut/power-cut.sh" check
    export VALKO_POWER_CUT_DELAYS=${5:-0 6}
    filter='*PowerCutPoints/PaymentKillTest.*'
else
    filter="$filter-*PowerCutPoints/*"
fi
run_kill_cases "$binary" "$filter" "$out" "$parallel" --gtest_also_run_disabled_tests ||
    { echo "no kill cases in $binary" >&2; exit 2; }

printf '%-18s %-9s %5s %16s %8s %7s %9s\n' point program runs "charges booked" doubles losses "to check"
order="PaymentStarted WaitingForSwipe PaymentProcessing SaleAtHost ProcessingNotice AfterApproval WaitingForPos VoidStarting VoidRunning DeclineProcessing AfterDecline"
cat "$out"/*.txt | sed -n 's/^kill-table: //p' |
    awk -v order="$order" 'BEGIN { n = split(order, names); for (i = 1; i <= n; i++) rank[names[i]] = i }
        { print $2, rank[$1], $0 }' | sort -k1,1 -k2,2n | cut -d' ' -f3- |
    awk '{ printf "%-18s %-9s %5s %16s %8s %7s %9s\n", $1, $2, $3, $4, $5, $6, $7 }'
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|run [0-9]+|missing|timed out|power-cut'
