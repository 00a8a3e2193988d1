#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stall program on a demo root folder inside the build folder.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"

export VALKO_DRY_RUN=1
root=$PWD/build/demo-root
mkdir -p "$root/bin"
# The program's folder is the folder it is started from: a link in the demo root gives it its own app-config.json.
ln -sf "$PWD/build/stall/stall" "$root/bin/stall"
if [ ! -f "$root/bin/app-config.json" ]; then
  cat > "$root/bin/app-config.json" <<JSON
{ "App" : { "RootFolder" : "$root", "RunHeadless" : true, "AbleToChangeComputerSettings" : false } }
JSON
fi
echo "Demo root folder: $root"
exec "$root/bin/stall" "$@"
