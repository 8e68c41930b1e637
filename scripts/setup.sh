#!/usr/bin/env bash
# Installs the Debian packages Ravo needs:
#
#   bash scripts/setup.sh        everything: building, running, testing, benchmarks, fuzzing,
#                                screenshots under xvfb, the package check (lintian), the web
#                                build and its tests in headless Chromium
#   bash scripts/setup.sh run    only what building and running the emulator needs
#                                (scripts/run.sh)
#   bash scripts/setup.sh web    what the web page's build needs (scripts/build.sh web): the
#                                above, for the native firmware and skin, and emscripten
#
# Quick when they are all present: dpkg is asked first, apt only when something is missing.
set -euo pipefail

mode=${1:-all}

# Building the emulator, its firmware and skin (the skin's labels are set in DejaVu Sans), and
# the Python module.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpng-dev zlib1g-dev
  fonts-dejavu-core
  pybind11-dev python3-dev
)
# The web build: Debian's emscripten (with its node) compiles the core for the browser.
WEB_PACKAGES=(emscripten nodejs)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth imagemagick
  lintian
  python3-pytest
  chromium
)

case "$mode" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  web) PACKAGES=("${RUN_PACKAGES[@]}" "${WEB_PACKAGES[@]}") ;;
  all) PACKAGES=("${RUN_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [run|web]" >&2
    exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Ravo needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
