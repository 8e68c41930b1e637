#!/usr/bin/env bash
# Runs the fuzz targets of fuzz/ one after the other, each for a bounded time, starting from
# its seed corpus. Build them first with scripts/build.sh fuzz (scripts/test.sh does both).
#
#   bash scripts/fuzz.sh [TARGET...]      targets: cpu asm-line asm-file ini smp state dis sym
#                                         breakpoints (default all)
#
#   RAVO_FUZZ_SECONDS=N   seconds per target (default 60); 0 only replays the corpus (the seeds
#                         and what earlier runs kept)
#
# The seed corpus fuzz/corpus/<target>/ is only read. New inputs go to build/fuzz/corpus/<target>/
# (kept for the next run), faults to build/fuzz/artifacts/<target>/, the fuzzer's output to
# build/fuzz/logs/<target>.log. Exits non-zero when a target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${RAVO_FUZZ_SECONDS:-60}
all=(cpu asm-line asm-file ini smp state dis sym breakpoints)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# Longest input and dictionary of each target.
options() {
  case "$1" in
    cpu) echo "-max_len=4096" ;;
    asm-line) echo "-max_len=96 -dict=fuzz/dict/asm.dict" ;;
    asm-file) echo "-max_len=8192 -dict=fuzz/dict/asm.dict" ;;
    ini) echo "-max_len=4096 -dict=fuzz/dict/ini.dict" ;;
    smp) echo "-max_len=1024" ;;
    state) echo "-max_len=90000" ;;
    dis) echo "-max_len=4096" ;;
    sym) echo "-max_len=4096 -dict=fuzz/dict/sym.dict" ;;
    breakpoints) echo "-max_len=4096 -dict=fuzz/dict/breakpoints.dict" ;;
    *) echo "unknown fuzz target: $1 (known: ${all[*]})" >&2; return 1 ;;
  esac
}

# The sanitizers stop at the first fault; leaks count as faults too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

passed=0
failed=0
for t in "${targets[@]}"; do
  opts=$(options "$t")
  exe="build/fuzz/fuzz/fuzz-$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz-$t: not built (bash scripts/build.sh fuzz)" >&2
    failed=$((failed + 1))
    continue
  fi
  work="build/fuzz/corpus/$t"
  artifacts="build/fuzz/artifacts/$t"
  log="build/fuzz/logs/$t.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  if [ "$seconds" -gt 0 ]; then
    run=(-max_total_time="$seconds")
  else
    run=(-runs=0)
  fi
  # An input still running after 5 minutes counts as a hang; no input needs more than a second,
  # but a busy machine can stall one for a minute or two.
  # shellcheck disable=SC2086 # opts holds several options
  if "$exe" "${run[@]}" $opts -timeout=300 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -1 || true)
    if [ "$seconds" -gt 0 ]; then how="in $seconds s"; else how="replayed"; fi
    echo "fuzz-$t: ${runs:-?} inputs $how, ${cov:-no coverage line}: ok"
    passed=$((passed + 1))
  else
    echo "fuzz-$t: FAILED; the end of $log:"
    tail -n 40 "$log"
    echo "inputs kept in $artifacts/:"
    ls "$artifacts"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
