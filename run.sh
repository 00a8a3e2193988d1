#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stall program with its payment processor on a demo root
# folder inside the build folder, against the store simulator; the stall shows its window when DISPLAY names a
# display and runs headless otherwise. A driver (tools/demo) plays customer visits through the store simulator,
# the car sensor and the simulated card terminal; --idle leaves the stall alone, --drivethru (or
# VALKO_DEMO_EXPERIENCE=drivethru) makes it a portrait drive-thru stall, --help (or -h) says how to use it and
# starts nothing. Other arguments go to the stall. The system layer's dry run is on: the demo changes nothing on
# this machine. Ctrl-C ends it; so does the end of the driver or the store simulator, while a stall that ends is
# started again. One demo runs on a checkout at a time: a second run.sh, or one whose ports are taken, stops before
# it builds or writes anything, saying why.
set -euo pipefail
cd "$(dirname "$0")"

# Asked for help, it says how to use it and starts nothing: nothing is installed or built first.
usage() {
  cat <<'USAGE'
Usage: ./run.sh [--idle] [--drivethru] [STALL ARGUMENTS...]
       ./run.sh --help | -h

Installs what is missing, builds build/ and runs the stall program with its payment processor on the demo root
folder build/demo-root, against the store simulator, until Ctrl-C.

  (no option)   a driver plays customer visits in a loop: orders rung up at the store, paid by card (with a tip
                tapped on the window), in cash, declined then paid, or cancelled, then delivered
  --idle        the stall alone, without visits (its attract screens)
  --drivethru   a portrait, full-screen drive-thru stall, the order paid at the window
  -h, --help    this help; nothing is installed, built or started
Other arguments go to the stall program.

Variables it reads:
  DISPLAY                      the X display of the stall's window; unset, the stall runs headless, no tips
  VALKO_DEMO_EXPERIENCE        5.6 (the default) or drivethru (as --drivethru)
  VALKO_DEMO_DAYPART           Breakfast or Lunch: holds the demo's campaign in that daypart all day
  VALKO_DEMO_STORE_PORT        the store simulator's port (default 8005)
  VALKO_DEMO_PROCESSOR_PORT    the payment processor's port (default: as the demo's files say, 8013 at first)
  VALKO_DEMO_ADMIN_PASSWORD    the admin login's password (default demo2468)
  VALKO_DEMO_CARHOP_CODE       the carhop login's security code (default 1357; carhop ticket 1000)

Logs are in build/demo-root/logs, the store's traffic in build/demo-root/store-record.jsonl.
USAGE
}
for arg in "$@"; do
  case "$arg" in
    -h|--help) usage; exit 0 ;;
  esac
done

play=1
experience=${VALKO_DEMO_EXPERIENCE:-5.6}
stall_args=()
for arg in "$@"; do
  case "$arg" in
    --idle) play=0 ;;
    --drivethru) experience=drivethru ;;
    *) stall_args+=("$arg") ;;
  esac
done
case "$experience" in
  5.6|drivethru) ;;
  *) echo "VALKO_DEMO_EXPERIENCE is 5.6 or drivethru, not $experience" >&2; exit 2 ;;
esac
build=$PWD/build
root=$build/demo-root
bin=$root/bin
store_port=${VALKO_DEMO_STORE_PORT:-8005}
processor_port=${VALKO_DEMO_PROCESSOR_PORT:-}

# One demo at a time on this root: a second run would rewrite the running one's configuration, its registry and
# its logs, and start a second stall on its files and its store. The kernel's lock on this file is held by this
# run.sh alone (no part it starts keeps it open), so it goes with run.sh however that ends, a kill -9 included.
mkdir -p "$build"
lock=$build/demo.lock
exec 9>>"$lock"
if ! flock -n 9; then
  # The file names the running one as "PID COMMAND" (empty for the moment that one writes it).
  running=$(cat "$lock" 2>/dev/null || true)
  [ -n "$running" ] || running="? ./run.sh"
  pid=${running%% *}
  cat >&2 <<TOLD
A demo already runs on this root ($root): ${running#* }, pid $pid.
This run stops here and changes nothing of it.
To stop that demo: Ctrl-C in its terminal, or kill $pid.
To run another beside it: run.sh runs one demo per checkout, on the checkout's own build/demo-root; run it in another
checkout of this tree with the store's and the payment processor's ports free, e.g.
  git worktree add ../valko-demo-2 && cd ../valko-demo-2 && VALKO_DEMO_STORE_PORT=8006 VALKO_DEMO_PROCESSOR_PORT=8014 ./run.sh
TOLD
  exit 1
fi
echo "$$ ./run.sh${*:+ $*}" > "$lock"
# The ports the demo listens on, and a stall an earlier demo left running on this root, are told before anything
# is written or built: a part whose port is taken ends, or its peers talk to another program.
python3 - "$build" "$root" "$store_port" "$processor_port" "$([ "$play" = 0 ] && echo "${VALKO_UI_TEST_PORT:-}")" \
  <<'PY' || exit 1
import errno, json, os, re, socket, subprocess, sys
build, root, store, processor, hook = sys.argv[1:6]
if not processor:
    try:
        with open(os.path.join(root, "bin", "app-config-tillward.json")) as file:
            processor = str(json.load(file)["Operations"]["ServePaymentPort"])
    except (OSError, ValueError, KeyError, TypeError):
        processor = "8013"
tillward = os.path.realpath(os.path.join(build, "tillward", "tillward"))

def holders(port):
    """The (name, pid) of each program that listens on the port, when they can be seen."""
    try:
        listed = subprocess.run(["ss", "-Hltnp", "sport = :%s" % port], capture_output=True, text=True,
                                timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    return sorted(set(re.findall(r'\("([^"]*)",pid=(\d+)', listed)), key=lambda found: int(found[1]))

def exe(pid):
    try:
        return os.readlink("/proc/%s/exe" % pid)
    except OSError:
        return None

problems = []
for port, whose, variable in ((store, "the store simulator's", "VALKO_DEMO_STORE_PORT"),
                              (processor, "the payment processor's", "VALKO_DEMO_PROCESSOR_PORT"),
                              (hook, "the stall's UI test hook's", "VALKO_UI_TEST_PORT")):
    if not port:
        continue
    if not port.isdigit() or not 0 < int(port) < 65536:
        problems.append("%s is a port number (1 to 65535), not %s" % (variable, port))
        continue
    probe = socket.socket()
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", int(port)))
        continue
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            continue
    finally:
        probe.close()
    found = holders(port)
    # A payment processor this checkout's stall started is stopped by the next stall, which starts its own.
    if found and port == processor and all(exe(pid) == tillward for _, pid in found):
        continue
    by = " by " + ", ".join("%s (pid %s)" % found_one for found_one in found) if found else ""
    problems.append("port %s, %s (%s), is in use%s: set %s to a free port, or end what listens there" % (
        port, whose, variable, by, variable))
stall = os.path.join(root, "bin", "stall")
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
            command = cmdline.read().split(b"\0")[0].decode("utf-8", "replace")
    except OSError:
        continue
    if command == stall:
        problems.append("a stall an earlier demo left runs on this root (pid %s): end it (kill %s)" % (pid, pid))
if problems:
    print("The demo does not start, and changes nothing: " + "; ".join(problems) + ".", file=sys.stderr)
    sys.exit(1)
PY
./tools/setup/install-deps.sh 9>&-

cmake -S . -B build -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  9>&-
cmake --build build -j "$(nproc)" 9>&-

export VALKO_DRY_RUN=1
mkdir -p "$bin" "$root/conf/stall"

# The program's folder is the folder it is started from: links in the demo root give both programs their
# own configuration beside them, and the payment processor its payment library and engine.
ln -sfn "$build/stall/stall" "$bin/stall"
ln -sfn "$build/tillward/tillward" "$bin/tillward"
ln -sfn "$build/tillward/QEV_POS.so" "$bin/QEV_POS.so"
# The engine's folder is the demo's own: the terminal's control and state files are written there, never
# into the build folder that the tests copy.
[ -L "$bin/Quindel" ] && rm "$bin/Quindel"
mkdir -p "$bin/Quindel"
ln -sfn "$build/tillward/Quindel/QEV_EPS.so" "$bin/Quindel/QEV_EPS.so"
# The red-button libraries are loaded from the stall's folder too.
for item in Pressmon.so ValkoButtonLib.so; do
  [ -e "$build/stall/$item" ] && ln -sfn "$build/stall/$item" "$bin/$item"
done
# The evergreen campaign lies beside the program; the sample campaign and catalog play until the store
# sends others. The demo's copy of the sample shows drawn food where the tests' copy has stripes; it is laid
# over the demo root on every run, so an older demo root shows the food too.
# The packages beside the program are the build's, linked file by file, with the order rows' pictures of the demo's
# food laid over the tests' striped ones.
rm -rf "$bin/LKResources"
cp -rs "$build/stall/LKResources" "$bin/LKResources"
for package in 5.6 DriveThru; do
  cp -r --remove-destination "$build/tools/campaign_media/demo-media/menu/." "$bin/LKResources/Experiences/$package/"
done
marketing=$root/data/stall/marketing
mkdir -p "$marketing"
cp -r "$build/tools/campaign_media/demo-sample/." "$marketing/"
# VALKO_DEMO_DAYPART (Breakfast or Lunch) holds the demo's campaign in that daypart all day: its clock, not the
# machine's, says when the dayparts start.
daypart=${VALKO_DEMO_DAYPART:-}
case "$daypart" in
  ''|Breakfast|Lunch) ;;
  *) echo "VALKO_DEMO_DAYPART is Breakfast or Lunch, not $daypart" >&2; exit 2 ;;
esac
if [ -n "$daypart" ]; then
  python3 - "$marketing/Campaigns/Sample" "$daypart" <<'PY'
import glob, json, os, sys
folder, chosen = sys.argv[1:3]
for path in glob.glob(os.path.join(folder, "*Template*.json")):
    with open(path, encoding="utf-8") as file:
        template = json.load(file)
    dayparts = template.get("Template", {}).get("DayParts", {})
    for name, daypart in dayparts.items():
        daypart["StartTime"] = "00:00:00" if name == chosen else "23:59:59"
    with open(path, "w", encoding="utf-8") as file:
        json.dump(template, file, indent=4, ensure_ascii=False)
PY
fi
[ -f "$bin/app-config.json" ] || cat > "$bin/app-config.json" <<JSON
{ "App" : { "RootFolder" : "$root", "RunHeadless" : true, "KioskMode" : false, "AbleToChangeComputerSettings" : false } }
JSON
[ -f "$bin/app-config-tillward.json" ] || cat > "$bin/app-config-tillward.json" <<JSON
{ "App" : { "RootFolder" : "$root" } }
JSON
admin_password=${VALKO_DEMO_ADMIN_PASSWORD:-demo2468}
# The store simulator logs a carhop in with this security code (typed on the carhop login's keypad).
carhop_code=${VALKO_DEMO_CARHOP_CODE:-1357}
# The driver reads the stall's screen through its UI test hook, on a free loopback port, to tap where a
# customer would.
hook_port=
if [ "$play" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  hook_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
elif [ "$play" = 0 ]; then
  # Idle, nothing reads the screen: a check that taps it as a person would names the hook's port itself.
  hook_port=${VALKO_UI_TEST_PORT:-}
fi
# With a display the stall shows its window; without one it runs headless. Both programs show their log on
# this console, at Info and above unless their files say otherwise. The demo's own settings are set on every
# run: the administrator's password, the stall type and, for the visits, the car sensor and tipping.
python3 - "$bin/app-config.json" "$bin/app-config-tillward.json" "${DISPLAY:-}" "$experience" "$play" \
  "$admin_password" "$processor_port" <<'PY'
import json, sys
stall, tillward, display, experience, play, password, processor_port = sys.argv[1:8]
for path in (stall, tillward):
    with open(path) as file:
        config = json.load(file)
    app = config.setdefault("App", {})
    if path == stall:
        app["RunHeadless"] = not display
        app["AdminLogin"] = password
        drivethru = experience == "drivethru"
        app["StallType"] = "DriveThru" if drivethru else "Standard"
        app["StallOrientation"] = 1 if drivethru else 0
        # A drive-thru stall fills its portrait screen; the standard one is a window on the desktop.
        app["KioskMode"] = drivethru
        config.setdefault("CarDetect", {})["CarDetectEnabled"] = play == "1"
        experience_settings = config.setdefault("Experience", {})
        # Tips are chosen by taps, which the driver makes only on a window.
        experience_settings["TippingEnabled"] = play == "1" and bool(display)
        experience_settings.setdefault("EatTimeoutSeconds", 12)
        if processor_port:
            config.setdefault("Payment", {})["ConnectPaymentProcessorPort"] = int(processor_port)
    else:
        if processor_port:
            config.setdefault("Operations", {})["ServePaymentPort"] = int(processor_port)
        # The payment processor's own default is every trace line; the demo shows Info and above.
        app.setdefault("GlobalLogLevel", 3)
    app.setdefault("ShowConsole", True)
    with open(path, "w") as file:
        json.dump(config, file, indent=2)
PY
# The stall's set-up points at the simulator on this run's port; other set-up made in the demo is kept. It is put
# back at each start of the stall: Save on the admin's set-up summary writes the address of the store's server on a
# restaurant's network (10.0.1.1 for store 1) and no port, where the demo has no store, and the stall type.
point_at_store() {
  python3 - "$root/conf/stall/setup-config.json" "$store_port" <<'PY'
import json, os, sys
path, port = sys.argv[1], int(sys.argv[2])
try:
    with open(path) as file:
        config = json.load(file)
except (OSError, ValueError):
    config = {}
if not isinstance(config, dict):
    config = {}
setup = config.get("Setup")
if not isinstance(setup, dict):
    setup = config["Setup"] = {"StallNumber": 1, "StoreNumber": 1}
setup.update({"StoreIP": "127.0.0.1", "StorePort": port})
# Save writes the stall type and orientation here too, where they would outweigh the run's own (app-config.json).
app = config.get("App")
if isinstance(app, dict):
    for name in ("StallType", "StallOrientation"):
        app.pop(name, None)
# The stall looks for the adapter of its network type at boot: a machine without a wireless one is wired.
wireless = any(os.path.isdir(os.path.join("/sys/class/net", name, "wireless")) for name in os.listdir("/sys/class/net"))
setup.setdefault("NetworkType", "Wireless" if wireless else "Wired")
with open(path, "w") as file:
    json.dump(config, file, indent=2)
PY
}

# The driver lists its car sensor, a pseudo-terminal of its own, in the registry file. Once the driver is gone the
# terminal's number may be given to any program, and a stall that found it listed would open that program's
# terminal: the entry goes with the driver (it takes it out itself when it can, a kill -9 leaves that to us),
# and an entry an earlier run left is taken out before anything starts.
forget_sonar() {
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import demo_driver; demo_driver.forget_sonar(sys.argv[2])' \
    tools/demo "$root"
}
forget_sonar

# The store: with the visits, the driver runs the simulator and plays the store's point of sale; idle, the
# simulator alone, fed an input that never ends so that it keeps running (the feeding process goes with it). Either
# way it is a store with no software download for the stall, and no ticket or checked-in customer for it at a login.
store_pid=
feed_pid=
driver_pid=
if [ "$play" = 1 ]; then
  ready=$root/demo-ready
  rm -f "$ready"
  python3 tools/demo/demo_driver.py --root "$root" --engine "$bin/Quindel" --store-port "$store_port" \
    --carhop-code "$carhop_code" ${hook_port:+--hook-port "$hook_port"} --ready "$ready" \
    $([ "$experience" = drivethru ] && echo --drivethru) 9>&- &
  driver_pid=$!
  while [ ! -e "$ready" ]; do
    kill -0 "$driver_pid" 2>/dev/null || { echo "the demo driver did not start" >&2; exit 1; }
    sleep 0.1
  done
else
  exec 3< <(exec sleep infinity 9>&-)
  feed_pid=$!
  python3 tools/store_sim/store_sim.py --port "$store_port" --record "$root/store-record.jsonl" \
    --carhop "$carhop_code" --carhop-tickets tools/demo/carhop-tickets.json --software tools/demo/store-software.json \
    --answer-each tools/demo/store-answers.json <&3 9>&- > "$root/store-sim.txt" 2>&1 &
  store_pid=$!
  exec 3<&-
  # The stall connects at once: the simulator says its port once it listens.
  until [ -s "$root/store-sim.txt" ]; do
    kill -0 "$store_pid" 2>/dev/null || { echo "the store simulator did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
stall_pid=
nap_pid=
stopping=0
status=0
stop() {
  stopping=1
  status=$1
  [ -n "$stall_pid" ] && kill -TERM "$stall_pid" 2>/dev/null || true
}
trap 'stop 130' INT
trap 'stop 143' TERM
finish() {
  for pid in $driver_pid $store_pid $feed_pid $nap_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  [ -n "$driver_pid" ] && { wait "$driver_pid" 2>/dev/null || true; forget_sonar; }
  return 0
}
trap finish EXIT
# A pause that a signal ends at once.
nap() {
  sleep "$1" 9>&- &
  nap_pid=$!
  wait "$nap_pid" || true
  nap_pid=
}
# How a part ended, from its exit status (128 and the signal's number for a part a signal ended).
ended_how() {
  if [ "$1" -gt 128 ]; then echo "by signal $(($1 - 128)) ($(kill -l "$1"))"; else echo "with exit status $1"; fi
}
# The demo's parts other than the stall cannot be started again alone (the driver's sensor and store go with it):
# when one of them ends, the demo ends, saying which.
part_ended() {
  local code=0
  if [ -n "$driver_pid" ] && ! kill -0 "$driver_pid" 2>/dev/null; then
    forget_sonar 2>&4
    wait "$driver_pid" || code=$?
    driver_pid=
    # The driver ends with status 3 when its store simulator ended under it.
    if [ "$code" = 3 ]; then
      echo "the store simulator ended; stopping the demo" >&4
    else
      echo "the demo driver ended $(ended_how "$code"); stopping the demo" >&4
    fi
  elif [ -n "$store_pid" ] && ! kill -0 "$store_pid" 2>/dev/null; then
    wait "$store_pid" || code=$?
    store_pid=
    echo "the store simulator ended $(ended_how "$code"); stopping the demo" >&4
  else
    return 1
  fi
}

echo "Demo root folder: $root (logs in $root/logs, store record in $root/store-record.jsonl)"
echo "Admin password of the demo: $admin_password"
echo "Carhop security code of the demo: $carhop_code (carhop ticket 1000)"
if [ -n "$hook_port" ]; then
  if [ "$play" = 1 ]; then
    echo "Playing visits; the stall's UI test hook is on port $hook_port"
  else
    echo "The stall's UI test hook is on port $hook_port"
  fi
fi
if [ -z "${DISPLAY:-}" ]; then
  screen=1920x1080x24
  [ "$experience" = drivethru ] && screen=1080x1920x24
  echo "No DISPLAY: the stall runs headless, without a window (and the visits offer no tip). To see its window," \
    "run the demo on an X server, e.g.: Xvfb :57 -screen 0 $screen & DISPLAY=:57 ./run.sh${*:+ $*};" \
    "DISPLAY=:57 build/tools/x11_screenshot/x11_screenshot FILE.png saves what it shows"
# A display that does not answer (a slip in DISPLAY, an X server not up yet) would leave the stall without a screen.
elif ! unanswered=$(timeout 5 xdpyinfo 2>&1 >/dev/null); then
  echo "DISPLAY=$DISPLAY does not answer (${unanswered:-no answer within 5 s}): the stall starts without its window," \
    "logs an Error naming the display and makes its window once an X server answers there (and the visits' taps" \
    "fail until then); leave DISPLAY unset to run headless" >&2
fi
# Like the stall PC's supervisor: a stall that closes itself is started again. The parts are looked at in turn
# (a wait for any of them would miss one that ended between two looks). When a signal ends a part, bash says so
# itself at its next wait or command, naming neither the part nor the signal ("line 312: 4242 Killed"): its own
# error output goes nowhere while the parts run, and run.sh says which part ended and how. The parts and run.sh's
# own lines write to the console's error output (4).
exec 4>&2
while [ "$stopping" = 0 ]; do
  if part_ended; then
    stop 1
  elif [ -z "$stall_pid" ]; then
    point_at_store 2>&4
    VALKO_UI_TEST_PORT=$hook_port "$bin/stall" ${stall_args[@]+"${stall_args[@]}"} 2>&4 4>&- 9>&- &
    stall_pid=$!
  elif ! kill -0 "$stall_pid" 2>/dev/null; then
    code=0
    wait "$stall_pid" || code=$?
    stall_pid=
    echo "stall ended $(ended_how "$code"); starting it again"
    nap 1
    continue
  fi
  nap 0.2
done 2>/dev/null
if [ -n "$stall_pid" ]; then
  wait "$stall_pid" 2>/dev/null || true
  wait "$stall_pid" 2>/dev/null || true
fi
exit "$status"
