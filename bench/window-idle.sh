#!/usr/bin/env bash
# The window's cost while the firmware idles: the processor time (user + system, from
# /proc/PID/stat) that ravo takes over SECONDS of wall time on Qt's offscreen platform, at the
# default speed and in turbo (CpuSpeed 100000), the median of RUNS runs each, as a share of one core.
#
#   bash bench/window-idle.sh [SECONDS] [RUNS]        (default 60 s, 3 runs)
#
# Environment: RAVO (default build/release/ravo), RUN_DIR (the run folder to copy: rom.bin and
# the rest; default build/run).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
RUNS=${2:-3}
RAVO=${RAVO:-$PWD/build/release/ravo}
RUN_DIR=${RUN_DIR:-$PWD/build/run}
if [ ! -x "$RAVO" ] || [ ! -f "$RUN_DIR/rom.bin" ]; then
    echo "needs $RAVO and $RUN_DIR/rom.bin: bash scripts/build.sh release" >&2
    exit 1
fi
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
TICKS=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure() { # speed
    local dir=$SCRATCH/run-$1 pid t0 t1
    rm -rf "$dir"
    cp -r "$RUN_DIR" "$dir"
    printf '[Settings]\nCpuSpeed=%s\n' "$1" >"$dir/ravo.ini"
    QT_QPA_PLATFORM=offscreen "$RAVO" "$dir" >/dev/null 2>&1 &
    pid=$!
    sleep 5 # start-up and boot
    t0=$(cpu_ticks "$pid")
    sleep "$SECONDS_EACH"
    t1=$(cpu_ticks "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    awk -v d=$((t1 - t0)) -v hz="$TICKS" -v s="$SECONDS_EACH" 'BEGIN {printf "%.3f\n", 100 * d / hz / s}'
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for speed in 400 100000; do
    figures=()
    for ((i = 0; i < RUNS; ++i)); do figures+=("$(measure "$speed")"); done
    printf 'CpuSpeed %6s: %s %% of a core (median of %s: %s)\n' "$speed" \
        "$(printf '%s\n' "${figures[@]}" | median)" "$RUNS" "${figures[*]}"
done
