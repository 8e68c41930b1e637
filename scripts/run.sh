#!/usr/bin/env bash
# Sets everything up, builds the emulator, lays out the run folder build/run (adding what is
# missing, refreshing what the build produces, never touching cartridge images, ravo.ini or
# rtc.bin that are already there) and starts the emulator in it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh release
cmake --build build/release --target run-folder >/dev/null

cd build/run
exec ../release/ravo "$@"
