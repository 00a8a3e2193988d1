#!/usr/bin/env bash
# Two runs of the X server runner started at once, each in a network of its own, among X servers of other programs
# in networks of their own (one started before the runs, one while they run): each run's check reaches the run's own
# server from a network of its own, through the server's socket file, as the display tests' programs do.
# Usage: own_x_server_test.sh <runner> <display tools test binary>
# Everything runs in namespaces of its own (user, mount, process IDs): an empty /tmp/.X11-unix stands for the
# machine's, and every process started ends with the test. Exits 77 where no namespace can be made. A failure shows the
# runs' outputs and the X servers' logs, which the test's end deletes.
set -euo pipefail

runner=$1
binary=$2
check=DisplayToolsTest.ANetworkOfItsOwnReachesTheRunsOwnServer

if [ "${VALKO_OWN_X_SERVER_INSIDE:-}" != 1 ]; then
  if ! unshare --user --map-root-user --mount --pid --fork --mount-proc true 2>/dev/null; then
    echo "no namespaces here"
    exit 77
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/valko-own-x.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  status=0
  VALKO_OWN_X_SERVER_INSIDE=1 VALKO_OWN_X_SCRATCH=$scratch \
    unshare --user --map-root-user --mount --pid --fork --mount-proc --kill-child "$0" "$@" || status=$?
  exit "$status"
fi

scratch=$VALKO_OWN_X_SCRATCH
export TMPDIR=$scratch
unset VALKO_X11_SOCKETS
# A loaded machine may take long to start an X server: every wait for one, the runner's too, allows this long.
start_seconds=120
export VALKO_XVFB_START_SECONDS=$start_seconds

# Every run's output and every X server's log (the runner keeps its server's in a folder of its own).
report() {
  local file
  for file in "$scratch"/run*.out "$scratch"/*.log "$scratch"/valko-xvfb.*/xvfb.log; do
    [ -e "$file" ] || continue
    echo "--- ${file#"$scratch"/}"
    cat "$file"
  done
}
trap 'status=$?; [ "$status" -eq 0 ] || report; exit "$status"' EXIT
# The machine's socket folder as every X server here sees it, unless it keeps a folder of its own.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 x11 /tmp/.X11-unix

# Waits for a file to appear while the process that makes it runs.
await() {
  local tries=$((start_seconds * 10))
  until [ -e "$1" ]; do
    tries=$((tries - 1))
    if ! kill -0 "$2" 2>/dev/null; then
      echo "ended without a sign: $1" >&2
      return 1
    fi
    if [ "$tries" -le 0 ]; then
      echo "no sign within $start_seconds s: $1" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Another program's X server: a network and a cookie of its own, the number -displayfd finds free there.
other_server() {
  local name=$1 number=
  : >"$scratch/$name.auth"
  xauth -q -f "$scratch/$name.auth" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
  mkfifo "$scratch/$name.number"
  unshare --net Xvfb -displayfd 3 -nolisten tcp -auth "$scratch/$name.auth" 3>"$scratch/$name.number" \
    >"$scratch/$name.log" 2>&1 &
  read -r -t "$start_seconds" number <"$scratch/$name.number" || true
  if [ -z "$number" ]; then
    echo "the other X server $name did not start" >&2
    exit 1
  fi
  echo "another program's X server in a network of its own: :$number"
}

other_server before
runs=()
for run in 1 2; do
  # Each run says when its server accepts clients, then waits for the other server started after it.
  unshare --net "$runner" bash -c 'touch "$1"; until [ -e "$2" ]; do sleep 0.1; done; shift 2; exec "$@"' run \
    "$scratch/run$run.ready" "$scratch/go" "$binary" "--gtest_filter=$check" >"$scratch/run$run.out" 2>&1 &
  runs+=($!)
done
await "$scratch/run1.ready" "${runs[0]}"
await "$scratch/run2.ready" "${runs[1]}"
other_server between
touch "$scratch/go"

failed=0
for run in 1 2; do
  status=0
  wait "${runs[$((run - 1))]}" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '\[  PASSED  \] 1 test' "$scratch/run$run.out" ||
    grep -q '\[  SKIPPED \]' "$scratch/run$run.out"; then
    echo "run $run did not reach its own server (exit $status)"
    failed=1
  else
    echo "run $run reached its own server"
  fi
done
exit "$failed"
