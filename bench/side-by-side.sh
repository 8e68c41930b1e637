#!/usr/bin/env bash
# Runs the reference loops of bench/loops.md from RAM in ravo-run and in Debian's SIMH PDP-11
# simulator, the two interleaved, and prints each one's instruction rate (median and best of the
# runs, start-up subtracted) and Ravo's rate divided by SIMH's.
#
#   bench/side-by-side.sh [RUNS]        (default 7 runs of each loop in each emulator)
#
# Environment: RAVO_RUN (default build/bench/ravo-run, link-time optimised as shipped), SIMH (default /usr/bin/pdp11),
# SCALE (multiplies every loop's outer count; default 1, about 10^8 instructions per loop),
# RAVO_BASE (another ravo-run, say of an earlier commit, timed in the same rounds for a
# before/after comparison), KEEP (see below).
#
# Ravo runs each loop with `ravo-run --steps N` in a scratch working folder whose rom.bin holds a
# stub at the reset address 0xF600 (octal 173000): it copies the loop into RAM, jumps to it, and N
# is exactly the stub's steps plus the loop's instructions up to its HALT, so the run ends with PC
# on the HALT (checked). SIMH gets the same words with `deposit` and runs them with `go`; its
# `show time` gives its count. The script installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-7}
RAVO_RUN=${RAVO_RUN:-$PWD/build/bench/ravo-run}
RAVO_BASE=${RAVO_BASE:-}
SIMH=${SIMH:-/usr/bin/pdp11}
SCALE=${SCALE:-1}

if [ ! -x "$SIMH" ]; then
    echo "SIMH's PDP-11 simulator is not at $SIMH. Install it with:" >&2
    echo "  sudo apt-get install -y simh" >&2
    exit 1
fi
if [ ! -x "$RAVO_RUN" ]; then
    echo "No ravo-run at $RAVO_RUN; build it with: bash scripts/build.sh bench" >&2
    exit 1
fi
if [ -n "$RAVO_BASE" ] && [ ! -x "$RAVO_BASE" ]; then
    echo "RAVO_BASE=$RAVO_BASE is not a program" >&2
    exit 1
fi

# The loops of bench/loops.md and the working folders and command files made from them.
source bench/loops.sh

now_ns() { date +%s%N; }

# Median and best (highest) of the numbers on stdin.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
best() { sort -g | tail -n 1; }

# KEEP=folder keeps the working folders and command files there (for profiling one loop).
if [ -n "${KEEP:-}" ]; then
    SCRATCH=$KEEP
    if [ -e "$SCRATCH" ] && [ -n "$(ls -A "$SCRATCH")" ]; then
        echo "KEEP=$SCRATCH must be a new or empty folder" >&2
        exit 1
    fi
    mkdir -p "$SCRATCH"
else
    SCRATCH=$(mktemp -d)
    trap 'rm -rf "$SCRATCH"' EXIT
fi

declare -A STEPS HALT_PC

for name in "${LOOPS[@]}"; do
    start=${LOOP_START[$name]} m=${LOOP_M[$name]} k=${LOOP_K[$name]}
    read -ra words <<<"${LOOP_WORDS[$name]}"
    make_ravo_folder "$name" "$start" "${words[@]}"
    halt=$((8#$start + 2 * (${#words[@]} - 1)))
    # The stub's steps, then the loop's instructions without the HALT.
    STEPS[$name]=$((3 + 2 * ${#words[@]} + 1 + 1 + m * k))
    HALT_PC[$name]=$(printf '%04X' "$halt")
    make_simh_file "$SCRATCH/$name.sim" "$start" "$start" "${words[@]}"
    make_simh_file "$SCRATCH/$name-startup.sim" "$start" "$(printf '%o' "$halt")" "${words[@]}"
done

# One timed run of a ravo-run; prints "nanoseconds instructions".
run_ravo() {
    local program=$1 name=$2 steps=$3 t0 t1 out
    t0=$(now_ns)
    out=$(cd "$SCRATCH/ravo-$name" && "$program" --steps "$steps" --regs)
    t1=$(now_ns)
    if [ "$steps" -ne 0 ] && [[ "$out" != *"PC=${HALT_PC[$name]} "* ]]; then
        echo "ravo-run did not stop on the HALT of $name: $out" >&2
        exit 1
    fi
    echo "$((t1 - t0)) $steps"
}

run_simh() {
    local file=$1 t0 t1 out
    t0=$(now_ns)
    out=$(cd "$SCRATCH" && "$SIMH" "$file" </dev/null 2>&1)
    t1=$(now_ns)
    local count
    count=$(awk '/^Time:/ {print $2}' <<<"$out")
    if [ -z "$count" ]; then
        echo "SIMH printed no count for $file:" >&2
        echo "$out" >&2
        exit 1
    fi
    echo "$((t1 - t0)) $count"
}

# ---------------------------------------------------------------------------------------------
# Measurement: each round times the start-ups and every loop in both emulators, alternating.

echo "Ravo: $RAVO_RUN"
[ -n "$RAVO_BASE" ] && echo "Baseline: $RAVO_BASE"
echo quit >"$SCRATCH/quit.sim"
echo "SIMH: $SIMH, $("$SIMH" "$SCRATCH/quit.sim" </dev/null 2>&1 | grep -o 'PDP-11 simulator V[^ ]*')"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$RUNS runs"

# Every program of the comparison: tag, and how one loop is run in it.
TAGS=(ravo simh)
[ -n "$RAVO_BASE" ] && TAGS+=(base)
run_one() {
    local tag=$1 name=$2
    case "$tag" in
    ravo) run_ravo "$RAVO_RUN" "$name" "${STEPS[$name]}" ;;
    base) run_ravo "$RAVO_BASE" "$name" "${STEPS[$name]}" ;;
    simh) run_simh "$name.sim" ;;
    esac
}

for ((run = 1; run <= RUNS; ++run)); do
    run_ravo "$RAVO_RUN" alu 0 | cut -d' ' -f1 >>"$SCRATCH/startup-ravo"
    run_simh "alu-startup.sim" | cut -d' ' -f1 >>"$SCRATCH/startup-simh"
    [ -n "$RAVO_BASE" ] && run_ravo "$RAVO_BASE" alu 0 | cut -d' ' -f1 >>"$SCRATCH/startup-base"
    for name in "${LOOPS[@]}"; do
        # The order turns with every round, so that no program always runs first.
        for ((i = 0; i < ${#TAGS[@]}; ++i)); do
            tag=${TAGS[(i + run) % ${#TAGS[@]}]}
            run_one "$tag" "$name" >>"$SCRATCH/$name-$tag"
        done
    done
    printf '.' >&2
done
echo >&2

# Rates in M instructions per second, one per run.
rates() { awk -v s="$2" '{print $2 / (($1 - s) / 1e9) / 1e6}' "$1"; }

declare -A MED BEST
for tag in "${TAGS[@]}"; do
    startup=$(median <"$SCRATCH/startup-$tag")
    printf 'start-up of %s (median, subtracted): %.1f ms\n' "$tag" \
        "$(awk "BEGIN {print $startup / 1e6}")"
    for name in "${LOOPS[@]}"; do
        rates "$SCRATCH/$name-$tag" "$startup" >"$SCRATCH/$name-$tag-rates"
        MED[$name-$tag]=$(median <"$SCRATCH/$name-$tag-rates")
        BEST[$name-$tag]=$(best <"$SCRATCH/$name-$tag-rates")
    done
done

row() { # loop tag label
    awk -v n="$1" -v l="$3" -v i="$(head -n1 "$SCRATCH/$1-$2" | cut -d' ' -f2)" \
        -v m="${MED[$1-$2]}" -v b="${BEST[$1-$2]}" -v sm="${MED[$1-simh]}" -v sb="${BEST[$1-simh]}" \
        'BEGIN {printf "%-5s %-9s %12d | %8.1f %8.1f | %7.2f %7.2f\n", n, l, i, m, b, m / sm, b / sb}'
}

printf '\n%-5s %-9s %12s | %17s | %15s\n' loop program instructions "M/s median best" \
    "to SIMH med best"
for name in "${LOOPS[@]}"; do
    row "$name" ravo Ravo
    [ -n "$RAVO_BASE" ] && row "$name" base baseline
    row "$name" simh SIMH
done
