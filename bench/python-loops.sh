#!/usr/bin/env bash
# The Python module's speed beside ravo-run's: the reference loops of bench/loops.md run with
# `ravo-run --steps N` (start-up subtracted, as side-by-side.sh does) and with `Machine.run(steps=N)`
# in one Python process (only the run timed), the two interleaved; then the cost of a breakpoint
# callable per hit and of step() per call. Prints each rate (median and best of the runs) and the
# module's rate divided by ravo-run's; then, exact whatever the host's load, the host instructions
# per step of each on the alu loop, counted by callgrind (two run lengths subtracted, so that
# start-up and shut-down drop out).
#
#   bench/python-loops.sh [RUNS]        (default 5 runs of each loop in each)
#
# Environment: BUILD (default build/release: its ravo-run and its python/ module, built alike),
# SCALE (see loops.sh; default 1). Nothing is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-5}
BUILD=${BUILD:-build/release}
RAVO_RUN=$PWD/$BUILD/ravo-run
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
source bench/loops.sh

declare -A STEPS
for name in "${LOOPS[@]}"; do
    read -ra words <<<"${LOOP_WORDS[$name]}"
    make_ravo_folder "$name" "${LOOP_START[$name]}" "${words[@]}"
    STEPS[$name]=$((3 + 2 * ${#words[@]} + 1 + 1 + LOOP_M[$name] * LOOP_K[$name]))
done

now_ns() { date +%s%N; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
best() { sort -g | tail -n 1; }

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $RUNS runs, $BUILD"
for ((run = 1; run <= RUNS; ++run)); do
    t0=$(now_ns)
    (cd "$SCRATCH/ravo-alu" && "$RAVO_RUN" --steps 0 >/dev/null)
    echo $(($(now_ns) - t0)) >>"$SCRATCH/startup"
    for name in "${LOOPS[@]}"; do
        t0=$(now_ns)
        (cd "$SCRATCH/ravo-$name" && "$RAVO_RUN" --steps "${STEPS[$name]}" >/dev/null)
        echo "$(($(now_ns) - t0)) ${STEPS[$name]}" >>"$SCRATCH/$name-ravo"
        PYTHONPATH=$PWD/$BUILD/python /usr/bin/python3 - "$SCRATCH/ravo-$name" "${STEPS[$name]}" \
            >>"$SCRATCH/$name-python" <<'EOF'
import sys, time, ravo
with ravo.Machine(sys.argv[1], save=False) as m:
    t0 = time.perf_counter_ns()
    m.run(steps=int(sys.argv[2]))
    print(time.perf_counter_ns() - t0, sys.argv[2])
EOF
    done
    printf '.' >&2
done
echo >&2

startup=$(median <"$SCRATCH/startup")
printf 'start-up of ravo-run (median, subtracted): %.1f ms\n' "$(awk "BEGIN {print $startup / 1e6}")"
printf '%-5s %12s | %-17s | %-17s | %s\n' loop steps "ravo-run M/s" "Python M/s" "Python / ravo-run"
for name in "${LOOPS[@]}"; do
    awk -v s="$startup" '{print $2 / (($1 - s) / 1e9) / 1e6}' "$SCRATCH/$name-ravo" >"$SCRATCH/r"
    awk '{print $2 / ($1 / 1e9) / 1e6}' "$SCRATCH/$name-python" >"$SCRATCH/p"
    rm=$(median <"$SCRATCH/r") rb=$(best <"$SCRATCH/r") pm=$(median <"$SCRATCH/p") pb=$(best <"$SCRATCH/p")
    awk -v n="$name" -v i="${STEPS[$name]}" -v rm="$rm" -v rb="$rb" -v pm="$pm" -v pb="$pb" \
        'BEGIN {printf "%-5s %12d | %8.1f %8.1f | %8.1f %8.1f | %.3f (median) %.3f (best)\n", n, i, rm, rb, pm, pb, pm / rm, pb / rb}'
done

# A breakpoint on the alu loop's inner pass (octal 1010: one hit every six steps) whose callable
# goes on, against the same steps without it; and step() called one at a time.
PYTHONPATH=$PWD/$BUILD/python /usr/bin/python3 - "$SCRATCH/ravo-alu" <<'EOF'
import statistics, sys, time, ravo
hits = 200000
steps = 6 * hits + 100
def timed(m, f):
    t0 = time.perf_counter_ns(); f(); return time.perf_counter_ns() - t0
per_hit, per_step = [], []
for _ in range(5):
    with ravo.Machine(sys.argv[1], save=False) as m:
        plain = timed(m, lambda: m.run(steps=steps))
    with ravo.Machine(sys.argv[1], save=False) as m:
        seen = []
        m.break_at(0o1010, on_hit=lambda machine, hit: seen.append(1) or True)
        with_hits = timed(m, lambda: m.run(steps=steps))
        per_hit.append((with_hits - plain) / len(seen))
    with ravo.Machine(sys.argv[1], save=False) as m:
        n = 100000
        per_step.append(timed(m, lambda: [m.step() for _ in range(n)]) / n)
print(f"breakpoint callable, per hit: {statistics.median(per_hit) / 1000:.2f} us (median of 5; best {min(per_hit) / 1000:.2f})")
print(f"step(), per call: {statistics.median(per_step) / 1000:.2f} us (median of 5; best {min(per_step) / 1000:.2f})")
EOF

# Host instructions per step, ravo-run against the module (valgrind's callgrind).
if command -v valgrind >/dev/null; then
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | awk '/Collected/ {print $4}'; }
    per_step() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b - a) / 4000000}'; }
    cd "$SCRATCH/ravo-alu"
    r=$(per_step "$(count "$RAVO_RUN" --no-save --steps 2000000)" "$(count "$RAVO_RUN" --no-save --steps 6000000)")
    py() { PYTHONPATH=$OLDPWD/$BUILD/python count /usr/bin/python3 -c "import ravo; m = ravo.Machine(save=False); m.run(steps=$1); m.close()"; }
    p=$(per_step "$(py 2000000)" "$(py 6000000)")
    echo "host instructions per step (alu, callgrind): ravo-run $r, Python $p ($(awk -v r="$r" -v p="$p" 'BEGIN {printf "%+.1f %%", (p / r - 1) * 100}'))"
fi
