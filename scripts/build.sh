#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>:
#   release   -O2 with link-time optimisation: the emulator, the tools and the tests
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer: the same programs, for the tests
#   fuzz      clang with libFuzzer, ASan and UBSan: the core and the fuzz programs of fuzz/ only
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-release}
only=()
case "$config" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVO_GUI=ON -DRAVO_TESTS=ON \
      -DRAVO_RUN_DIR="$PWD/build/run" >/dev/null ;;
  sanitize)
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
      -DRAVO_SANITIZE=ON -DRAVO_GUI=ON -DRAVO_TESTS=ON >/dev/null ;;
  fuzz)
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
      -DCMAKE_CXX_COMPILER=clang++ -DRAVO_FUZZ=ON -DRAVO_GUI=OFF -DRAVO_TESTS=OFF \
      -DRAVO_BENCH=OFF >/dev/null
    only=(--target fuzz) ;;
  *)
    echo "usage: scripts/build.sh [release|sanitize|fuzz]" >&2
    exit 2 ;;
esac
cmake --build "build/$config" "${only[@]}"
