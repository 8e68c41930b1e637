#!/usr/bin/env bash
# Configures and builds one configuration of CMakePresets.json into build/<name>:
#   release   -O2 with link-time optimisation: the emulator, the tools, the tests and benchmarks
#   run       the same optimisation, only the emulator, its firmware, skin and run folder
#             (build/run-release, for scripts/run.sh; it never touches build/release)
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer: the same programs, for the tests
#   fuzz      clang with libFuzzer, ASan and UBSan: the core and the fuzz programs of fuzz/ only
# The presets hold the settings, so that an IDE opening the folder builds the same.
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-release}
case "$config" in
  release | run | sanitize | fuzz) ;;
  *)
    echo "usage: scripts/build.sh [release|run|sanitize|fuzz]" >&2
    exit 2 ;;
esac
cmake --preset "$config" >/dev/null
cmake --build --preset "$config"
