#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>:
#   release   -O2 with link-time optimisation: the emulator, the tools and the tests
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer: the same programs, for the tests
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-release}
case "$config" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVO_GUI=ON -DRAVO_TESTS=ON \
      -DRAVO_RUN_DIR="$PWD/build/run" >/dev/null ;;
  sanitize)
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
      -DRAVO_SANITIZE=ON -DRAVO_GUI=ON -DRAVO_TESTS=ON >/dev/null ;;
  *)
    echo "usage: scripts/build.sh [release|sanitize]" >&2
    exit 2 ;;
esac
cmake --build "build/$config"
