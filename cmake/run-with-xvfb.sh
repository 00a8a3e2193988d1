#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, software GL), never on the machine's display.
# Xvfb picks a free display number itself (-displayfd), so parallel runs cannot race for one, and only
# clients holding this run's cookie may connect. Listing a test binary's tests needs no display.
# The number is free in this network only (the abstract socket), and a server of another network (another
# runner, another program) may take it too and replace the socket file in the shared /tmp/.X11-unix. So Xvfb
# keeps its socket file in a folder of this run, which it alone sees as /tmp/.X11-unix (a mount namespace of
# its own); clients of this network reach it by its abstract socket, and tests in a network of their own see the
# folder (VALKO_X11_SOCKETS, tests/support/OwnNetwork.cpp).
set -euo pipefail

for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    exec "$@"
  fi
done

screen=${VALKO_XVFB_SCREEN:-1920x1080x24}
dir=$(mktemp -d "${TMPDIR:-/tmp}/valko-xvfb.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every entry of its file whatever the display number; the clients' file is written
# once the number is known.
: >"$dir/server-auth"
xauth -q -f "$dir/server-auth" add :0 . "$cookie"
# The server writes its number once it accepts clients: read from a pipe, that is the moment itself, and a
# server that dies first closes the pipe with nothing written.
mkfifo "$dir/display"
own_sockets=()
unset VALKO_X11_SOCKETS
# Without namespaces (no test can make a network of its own either) the server shares the machine's folder.
if unshare --user --map-root-user --mount true 2>/dev/null; then
  # The mount point; X servers make it so when it is missing (a parallel run may make it first; a failed
  # mount shows in the server's log).
  [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true
  mkdir -m 1777 "$dir/sockets"
  own_sockets=(unshare --user --map-root-user --mount sh -c 'mount --bind "$0" /tmp/.X11-unix && exec "$@"'
    "$dir/sockets")
  export VALKO_X11_SOCKETS="$dir/sockets"
fi
"${own_sockets[@]}" Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/server-auth" \
  3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=
# A loaded machine may start the server slowly; VALKO_XVFB_START_SECONDS allows longer.
read -r -t "${VALKO_XVFB_START_SECONDS:-60}" number <"$dir/display" || true
number=${number//[[:space:]]/}
if [ -z "$number" ]; then
  cat "$dir/xvfb.log" >&2
  echo "Xvfb did not start (no display number)" >&2
  exit 1
fi
export DISPLAY=":$number"
export XAUTHORITY="$dir/client-auth"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
# SDL and Mesa choose X11 and software rendering by themselves there; a Wayland session's variables must
# not lead them to the machine's own compositor.
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
# Under the sanitizers: leaks the display libraries keep for the life of the process are not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-display.supp:print_suppressions=0"
# The leak check at exit now and then crashed while it scanned a thread's dynamic TLS (a range near address 0),
# only ever with the display libraries loaded, whose TLS is dynamic: that TLS is not tracked. A root less can only
# add leak reports, never hide one.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"

status=0
"$@" || status=$?
exit "$status"
