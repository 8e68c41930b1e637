#!/usr/bin/env bash
# Installs what building and running needs (not the test tools), builds the emulator alone in
# build/run-release (the test build in build/release is left as it is), lays out the run folder
# build/run (adding what is missing, refreshing what the build produces unless it was changed
# there since, never touching cartridge images, ravo.ini or rtc.bin that are already there) and
# starts the emulator in it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh run
bash scripts/build.sh run

cd build/run
exec ../run-release/ravo "$@"
