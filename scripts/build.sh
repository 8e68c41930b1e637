#!/usr/bin/env bash
# Configures and builds one configuration of CMakePresets.json into build/<name>:
#   release   -O2 without link-time optimisation, for daily work: the emulator, the tools, the
#             tests and the benchmarks (a one-line change in a .cpp rebuilds in seconds)
#   run       -O2 with link-time optimisation, as shipped: the emulator, its tools, firmware, skin
#             and run folder (build/run-release, for scripts/run.sh and the package; it never
#             touches build/release)
#   bench     -O2 with link-time optimisation: ravo-bench and ravo-run for the figures of bench/
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer: the same programs, for the tests
#   fuzz      clang with libFuzzer, ASan and UBSan: the core and the fuzz programs of fuzz/ only
#   web       the core built by emscripten and the page, laid out in build/web to be served;
#             the firmware, the skin and the page's tables come from a native build first
#             (RAVO_NATIVE=run, the default, or release: that preset's firmware, skin and tables
#             targets alone are built)
# The presets hold the settings, so that an IDE opening the folder builds the same.
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-release}
# One job per core: ninja's default of two more only makes a small machine swap and stall.
jobs=$(nproc)
case "$config" in
  release | run | bench | sanitize | fuzz | web) ;;
  *)
    echo "usage: scripts/build.sh [release|run|bench|sanitize|fuzz|web]" >&2
    exit 2 ;;
esac

if [ "$config" = web ]; then
  if ! command -v emcmake >/dev/null; then
    echo "The web build needs emscripten: bash scripts/setup.sh web installs it" >&2
    exit 1
  fi
  native=${RAVO_NATIVE:-run}
  case "$native" in
    release | run) ;;
    *)
      echo "RAVO_NATIVE must be release or run" >&2
      exit 2 ;;
  esac
  cmake --preset "$native" >/dev/null
  native_dir=$PWD/build/$([ "$native" = run ] && echo run-release || echo release)
  cmake --build "$native_dir" --parallel "$jobs" --target firmware web-skin web-tables
  # Debian's emcc finds its JavaScript modules through NODE_PATH with the node installed here.
  export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
  emcmake cmake --preset web -DRAVO_NATIVE_DIR="$native_dir" >/dev/null
  cmake --build --preset web --parallel "$jobs"
  exit 0
fi

cmake --preset "$config" >/dev/null
cmake --build --preset "$config" --parallel "$jobs"
