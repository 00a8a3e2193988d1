#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stall program with its payment processor on a demo root
# folder inside the build folder, against the store simulator; the stall shows its window when DISPLAY names a
# display and runs headless otherwise. The system layer's dry run is on: the demo changes nothing on this
# machine. Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

export VALKO_DRY_RUN=1
build=$PWD/build
root=$build/demo-root
bin=$root/bin
store_port=${VALKO_DEMO_STORE_PORT:-8005}
mkdir -p "$bin" "$root/conf/stall"

# The program's folder is the folder it is started from: links in the demo root give both programs their
# own configuration beside them, and the payment processor its payment library and engine.
ln -sfn "$build/stall/stall" "$bin/stall"
ln -sfn "$build/tillward/tillward" "$bin/tillward"
for item in QEV_POS.so Quindel; do
  [ -e "$build/tillward/$item" ] && ln -sfn "$build/tillward/$item" "$bin/$item"
done
# The red-button libraries are loaded from the stall's folder too.
for item in Pressmon.so ValkoButtonLib.so; do
  [ -e "$build/stall/$item" ] && ln -sfn "$build/stall/$item" "$bin/$item"
done
# The evergreen campaign lies beside the program; the sample campaign and catalog play until the store
# sends others.
ln -sfn "$build/stall/LKResources" "$bin/LKResources"
marketing=$root/data/stall/marketing
if [ ! -d "$marketing/Campaigns" ]; then
  mkdir -p "$marketing"
  cp -r "$build/tests/data/campaign/sample/." "$marketing/"
fi
[ -f "$bin/app-config.json" ] || cat > "$bin/app-config.json" <<JSON
{ "App" : { "RootFolder" : "$root", "RunHeadless" : true, "KioskMode" : false, "AbleToChangeComputerSettings" : false } }
JSON
[ -f "$bin/app-config-tillward.json" ] || cat > "$bin/app-config-tillward.json" <<JSON
{ "App" : { "RootFolder" : "$root" } }
JSON
# With a display the stall shows its window; without one it runs headless. Both programs show their log on
# this console, at Info and above unless their files say otherwise.
python3 - "$bin/app-config.json" "$bin/app-config-tillward.json" "${DISPLAY:-}" <<'PY'
import json, sys
stall, tillward, display = sys.argv[1:4]
for path in (stall, tillward):
    with open(path) as file:
        config = json.load(file)
    app = config.setdefault("App", {})
    if path == stall:
        app["RunHeadless"] = not display
    app.setdefault("ShowConsole", True)
    with open(path, "w") as file:
        json.dump(config, file, indent=2)
PY
# The stall's set-up points at the simulator on this run's port; other set-up made in the demo is kept.
python3 - "$root/conf/stall/setup-config.json" "$store_port" <<'PY'
import json, sys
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
with open(path, "w") as file:
    json.dump(config, file, indent=2)
PY

# The store: the simulator, fed an input that never ends so that it keeps running; the feeding process
# goes with it at the end.
exec 3< <(sleep infinity)
feed_pid=$!
python3 tools/store_sim/store_sim.py --port "$store_port" --record "$root/store-record.jsonl" \
  <&3 > "$root/store-sim.txt" 2>&1 &
store_pid=$!
exec 3<&-
stall_pid=
stopping=0
stop() {
  stopping=1
  [ -n "$stall_pid" ] && kill -TERM "$stall_pid" 2>/dev/null || true
}
trap stop INT TERM
trap 'kill "$store_pid" "$feed_pid" 2>/dev/null || true' EXIT

echo "Demo root folder: $root (logs in $root/logs, store record in $root/store-record.jsonl)"
# Like the stall PC's supervisor: a stall that closes itself is started again.
while [ "$stopping" = 0 ]; do
  "$bin/stall" "$@" &
  stall_pid=$!
  wait "$stall_pid" || true
  wait "$stall_pid" 2>/dev/null || true
  stall_pid=
  [ "$stopping" = 0 ] && echo "stall ended; starting it again" && sleep 1
done
