#!/usr/bin/env bash
# Sets everything up, builds the release and the sanitizer configuration and runs every test in
# each, then builds the fuzz configuration and runs each fuzz target for a minute
# (RAVO_FUZZ_SECONDS sets the time per target; 0 only replays the corpus). Window tests run
# on Qt's offscreen platform, so no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh release
bash scripts/build.sh sanitize
bash scripts/build.sh fuzz

export QT_QPA_PLATFORM=offscreen
# Qt and fontconfig keep some allocations until exit; our own leaks are still reported.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
echo "== release tests =="
ctest --test-dir build/release --output-on-failure || status=1
echo "== sanitizer tests =="
ctest --test-dir build/sanitize --output-on-failure || status=1
echo "== fuzzing =="
bash scripts/fuzz.sh || status=1
exit $status
