#!/usr/bin/env bash
# Host instructions per emulated instruction of the page's WebAssembly build, counted by
# callgrind in Node's engine on each reference loop of bench/loops.md: six runs of a loop less
# two, so that the start-up and the engine's first, unoptimised compilation fall out. Counts
# repeat within a few per cent on a loaded host; compare builds with them, and with the native
# build's figures from callgrind.sh (the engines differ: Chromium's is newer than Node's).
#
#   bash bench/web-callgrind.sh [RAVO_WASM...]     (default build/web/ravo.wasm)
#
# The outer counts are cut (alu 3, rmw 4, copy 200: about a million instructions a run), since
# valgrind runs the engine some fifty times slower.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
    echo "valgrind is missing: sudo apt-get install -y valgrind" >&2
    exit 1
fi
[ $# -eq 0 ] && set -- build/web/ravo.wasm

source bench/loops.sh
declare -A OUTER=([alu]=3 [rmw]=4 [copy]=200)
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# Host instructions of one Node run: runs times the loop.
count() { # wasm runs name
    local outer=${OUTER[$3]:-1}
    read -ra words <<<"$(loop_words_with "$3" "$outer")"
    valgrind --tool=callgrind --smc-check=all-non-file --callgrind-out-file="$SCRATCH/out" \
        node bench/web-count.mjs "$1" "$2" "${LOOP_START[$3]}" \
        "$((1 + outer * ${LOOP_K[$3]}))" "${words[@]}" >"$SCRATCH/log" 2>&1 ||
        { cat "$SCRATCH/log" >&2; exit 1; }
    awk '/^summary:/ {print $2}' "$SCRATCH/out"
}

printf '%-28s' build
printf ' %8s' "${LOOPS[@]}"
echo
for wasm in "$@"; do
    printf '%-28s' "$wasm"
    for name in "${LOOPS[@]}"; do
        outer=${OUTER[$name]:-1}
        two=$(count "$wasm" 2 "$name")
        six=$(count "$wasm" 6 "$name")
        awk -v a="$two" -v b="$six" -v n="$((1 + outer * ${LOOP_K[$name]}))" \
            'BEGIN {printf " %8.1f", (b - a) / (4 * n)}'
    done
    echo
done
