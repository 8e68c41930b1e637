#!/usr/bin/env bash
# The tests, in two depths:
#
#   bash scripts/test.sh          the complete run (the README's test command, and CI): sets
#                                 everything up, builds the release and the sanitizer
#                                 configuration and runs every test in each, the soak included,
#                                 makes the Debian package and checks it (scripts/package.sh
#                                 check), builds the web page (build/web) and runs its tests in
#                                 headless Chromium, then builds the fuzz configuration and runs
#                                 each fuzz target for a minute (RAVO_FUZZ_SECONDS sets the time
#                                 per target; 0 only replays the corpus)
#   bash scripts/test.sh quick    for daily work: the release build and its tests without the
#                                 soak (ctest's label "soak"); no sanitizers, no fuzzing; the web
#                                 page's tests too once the web build exists (scripts/build.sh
#                                 web made it)
#
# Window tests run on Qt's offscreen platform, so no display is needed. The test presets of
# CMakePresets.json hold the environment each run needs.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}
case "$mode" in
  all | quick) ;;
  *)
    echo "usage: scripts/test.sh [quick]" >&2
    exit 2 ;;
esac

bash scripts/setup.sh
bash scripts/build.sh release

# The page in headless Chromium, served from build/web; the native ravo-run checks its states.
# (A function called before || runs with set -e off: each step is chained.)
web_tests() {
  RAVO_NATIVE=release bash scripts/build.sh web &&
    node tests/web/browser-test.mjs build/web build/release/ravo-run tests/e2e/golden
}

if [ "$mode" = quick ]; then
  status=0
  ctest --preset quick || status=1
  if [ -f build/web-cmake/CMakeCache.txt ]; then
    echo "== web page tests =="
    web_tests || status=1
  fi
  exit $status
fi

bash scripts/build.sh sanitize
bash scripts/build.sh fuzz

export QT_QPA_PLATFORM=offscreen
# Qt and fontconfig keep some allocations until exit; our own leaks are still reported.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
echo "== release tests =="
ctest --preset release || status=1
echo "== package =="
bash scripts/package.sh check || status=1
echo "== web page tests =="
web_tests || status=1
echo "== sanitizer tests =="
ctest --preset sanitize || status=1
echo "== fuzzing =="
bash scripts/fuzz.sh || status=1
exit $status
