#!/usr/bin/env bash
# Runs the kill -9 cases of the payment programs, RUNS runs per point, and prints the table:
# point, program killed, runs, charges booked, doubles, losses (and the cases that failed).
#
#   tools/payment_kill/kill-table.sh [BUILD_FOLDER] [RUNS] [PARALLEL]
#
# Defaults: build, 10 runs per point, 4 cases at a time. Each case starts its own store simulator, stall and
# payment processor in a temporary folder of its own, on loopback.
set -euo pipefail

source "$(dirname "$0")/../kill_table/kill-cases.sh"
kill_table_args tests/stall/stall_tests "$@"

export VALKO_PAYMENT_KILL_RUNS=$runs
run_kill_cases "$binary" '*Points/PaymentKillTest.*' "$out" "$parallel" --gtest_also_run_disabled_tests ||
    { echo "no kill cases in $binary" >&2; exit 2; }

printf '%-18s %-9s %5s %16s %8s %7s\n' point program runs "charges booked" doubles losses
order="PaymentStarted WaitingForSwipe PaymentProcessing ProcessingNotice AfterApproval WaitingForPos VoidStarting VoidRunning DeclineProcessing AfterDecline"
cat "$out"/*.txt | sed -n 's/^kill-table: //p' |
    awk -v order="$order" 'BEGIN { n = split(order, names); for (i = 1; i <= n; i++) rank[names[i]] = i }
        { print $2, rank[$1], $0 }' | sort -k1,1 -k2,2n | cut -d' ' -f3- |
    awk '{ printf "%-18s %-9s %5s %16s %8s %7s\n", $1, $2, $3, $4, $5, $6 }'
report_failed_kill_cases "$out" 'Failure|Expected|Which is|actual|run [0-9]+|missing|timed out'
