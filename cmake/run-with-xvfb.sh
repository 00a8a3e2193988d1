#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, software GL), never on the machine's display.
# Xvfb picks a free display number itself (-displayfd), so parallel runs cannot race for one, and only
# clients holding this run's cookie may connect. Listing a test binary's tests needs no display.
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
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$dir/server-auth" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
number=
read -r -t 60 number <"$dir/display" || true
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
