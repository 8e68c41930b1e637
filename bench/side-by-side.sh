#!/usr/bin/env bash
# Runs three reference loops from RAM in ravo-run and in Debian's SIMH PDP-11 simulator, the two
# interleaved, and prints each one's instruction rate (median and best of the runs, start-up
# subtracted) and Ravo's rate divided by SIMH's.
#
#   bench/side-by-side.sh [RUNS]        (default 7 runs of each loop in each emulator)
#
# Environment: RAVO_RUN (default build/release/ravo-run), SIMH (default /usr/bin/pdp11),
# SCALE (multiplies every loop's outer count; default 1, about 10^8 instructions per loop),
# KEEP (see below).
#
# Ravo runs each loop with `ravo-run --steps N` in a scratch working folder whose rom.bin holds a
# stub at the reset address 0xF600 (octal 173000): it copies the loop into RAM, jumps to it, and N
# is exactly the stub's steps plus the loop's instructions up to its HALT, so the run ends with PC
# on the HALT (checked). SIMH gets the same words with `deposit` and runs them with `go`; its
# `show time` gives its count. The script installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${1:-7}
RAVO_RUN=${RAVO_RUN:-$PWD/build/release/ravo-run}
SIMH=${SIMH:-/usr/bin/pdp11}
SCALE=${SCALE:-1}

if [ ! -x "$SIMH" ]; then
    echo "SIMH's PDP-11 simulator is not at $SIMH. Install it with:" >&2
    echo "  sudo apt-get install -y simh" >&2
    exit 1
fi
if [ ! -x "$RAVO_RUN" ]; then
    echo "No ravo-run at $RAVO_RUN; build it with: bash scripts/build.sh release" >&2
    exit 1
fi

# ---------------------------------------------------------------------------------------------
# The loops, in octal: start address, words, outer count M, instructions per outer pass K.
# Executed instructions including the HALT: 2 + M x K.

# alu: registers only.
ALU_START=001000
ALU_M=$((300 * SCALE))
ALU_K=393212
alu_words() {
    echo 012700 "$(printf '%06o' "$ALU_M")" 012701 177777 060203 010304 042704 000001 005205 \
        020405 077107 077012 000000
}

# rmw: absolute memory operands at 004000..004004.
RMW_START=003000
RMW_M=$((400 * SCALE))
RMW_K=262142
rmw_words() {
    echo 012700 "$(printf '%06o' "$RMW_M")" 012701 177777 013702 004000 060237 004002 005237 \
        004004 077107 077012 000000
}

# copy: 4 words per inner pass with autoincrement. The blocks are shrunk into 32 KiB of RAM:
# 1024 passes (not 2048) from 010000..027776 to 030000..047776.
COPY_START=002000
COPY_M=$((20000 * SCALE))
COPY_K=$((3 + 1024 * 5 + 1))
copy_words() {
    echo 012702 "$(printf '%06o' "$COPY_M")" 012700 010000 012701 030000 012703 002000 012021 \
        012021 012021 012021 077305 077214 000000
}

LOOPS=(alu rmw copy)

# ---------------------------------------------------------------------------------------------
# Helpers

# Little-endian bytes of octal words, as printf escapes.
word_bytes() {
    local w v
    for w in "$@"; do
        v=$((8#$w))
        printf '\\x%02x\\x%02x' $((v & 0xFF)) $((v >> 8))
    done
}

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

# A working folder for Ravo per loop: rom.bin with the stub and the loop, 32 KiB of RAM.
#   173000  012700 173024   MOV #173024,R0      ; the loop's image, after the stub
#   173004  012701 start    MOV #start,R1
#   173010  012702 n        MOV #n,R2           ; its length in words
#   173014  012021          MOV (R0)+,(R1)+
#   173016  077202          SOB R2,173014
#   173020  000137 start    JMP @#start
make_ravo_folder() {
    local name=$1 start=$2
    shift 2
    local words=("$@") dir=$SCRATCH/ravo-$name
    mkdir -p "$dir"
    printf '[Settings]\nRamSize=32768\n' >"$dir/ravo.ini"
    {
        head -c $((0x7600)) /dev/zero | tr '\0' '\377'
        printf "$(word_bytes 012700 173024 012701 "$start" 012702 "$(printf '%06o' ${#words[@]})" \
            012021 077202 000137 "$start")"
        printf "$(word_bytes "${words[@]}")"
    } >"$dir/rom.bin"
}

# A SIMH command file per loop: deposit the words, go, print the count, quit. With go_at given,
# it starts there instead (at the HALT, to time the start-up).
make_simh_file() {
    local file=$1 start=$2 go_at=$3
    shift 3
    local a=$((8#$start)) w
    {
        echo "set cpu 11/73"
        for w in "$@"; do
            printf 'deposit %o %s\n' "$a" "$w"
            a=$((a + 2))
        done
        echo "go $go_at"
        echo "show time"
        echo "quit"
    } >"$file"
}

declare -A STEPS HALT_PC

for name in "${LOOPS[@]}"; do
    upper=${name^^}
    start_var=${upper}_START m_var=${upper}_M k_var=${upper}_K
    start=${!start_var} m=${!m_var} k=${!k_var}
    read -ra words <<<"$("${name}_words")"
    make_ravo_folder "$name" "$start" "${words[@]}"
    halt=$((8#$start + 2 * (${#words[@]} - 1)))
    # The stub's steps, then the loop's instructions without the HALT.
    STEPS[$name]=$((3 + 2 * ${#words[@]} + 1 + 1 + m * k))
    HALT_PC[$name]=$(printf '%04X' "$halt")
    make_simh_file "$SCRATCH/$name.sim" "$start" "$start" "${words[@]}"
    make_simh_file "$SCRATCH/$name-startup.sim" "$start" "$(printf '%o' "$halt")" "${words[@]}"
done

# One timed run; prints "nanoseconds instructions".
run_ravo() {
    local name=$1 steps=$2 t0 t1 out
    t0=$(now_ns)
    out=$(cd "$SCRATCH/ravo-$name" && "$RAVO_RUN" --steps "$steps" --regs)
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
echo quit >"$SCRATCH/quit.sim"
echo "SIMH: $SIMH, $("$SIMH" "$SCRATCH/quit.sim" </dev/null 2>&1 | grep -o 'PDP-11 simulator V[^ ]*')"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$RUNS runs"

for ((run = 1; run <= RUNS; ++run)); do
    run_ravo alu 0 | cut -d' ' -f1 >>"$SCRATCH/startup-ravo"
    run_simh "alu-startup.sim" | cut -d' ' -f1 >>"$SCRATCH/startup-simh"
    for name in "${LOOPS[@]}"; do
        if ((run % 2)); then
            run_ravo "$name" "${STEPS[$name]}" >>"$SCRATCH/$name-ravo"
            run_simh "$name.sim" >>"$SCRATCH/$name-simh"
        else
            run_simh "$name.sim" >>"$SCRATCH/$name-simh"
            run_ravo "$name" "${STEPS[$name]}" >>"$SCRATCH/$name-ravo"
        fi
    done
    printf '.' >&2
done
echo >&2

startup_ravo=$(median <"$SCRATCH/startup-ravo")
startup_simh=$(median <"$SCRATCH/startup-simh")
printf 'start-up (median): ravo-run %.1f ms, SIMH %.1f ms (subtracted)\n' \
    "$(awk "BEGIN {print $startup_ravo / 1e6}")" "$(awk "BEGIN {print $startup_simh / 1e6}")"

# Rates in M instructions per second, one per run.
rates() { awk -v s="$2" '{print $2 / (($1 - s) / 1e9) / 1e6}' "$1"; }

printf '\n%-5s %12s %12s | %17s | %17s | %15s\n' loop "ravo instr" "simh instr" \
    "Ravo M/s med best" "SIMH M/s med best" "ratio med best"
for name in "${LOOPS[@]}"; do
    rates "$SCRATCH/$name-ravo" "$startup_ravo" >"$SCRATCH/$name-ravo-rates"
    rates "$SCRATCH/$name-simh" "$startup_simh" >"$SCRATCH/$name-simh-rates"
    rm=$(median <"$SCRATCH/$name-ravo-rates")
    rb=$(best <"$SCRATCH/$name-ravo-rates")
    sm=$(median <"$SCRATCH/$name-simh-rates")
    sb=$(best <"$SCRATCH/$name-simh-rates")
    awk -v n="$name" -v ri="$(head -n1 "$SCRATCH/$name-ravo" | cut -d' ' -f2)" \
        -v si="$(head -n1 "$SCRATCH/$name-simh" | cut -d' ' -f2)" \
        -v rm="$rm" -v rb="$rb" -v sm="$sm" -v sb="$sb" \
        'BEGIN {printf "%-5s %12d %12d | %8.1f %8.1f | %8.1f %8.1f | %7.2f %7.2f\n",
                n, ri, si, rm, rb, sm, sb, rm / sm, rb / sb}'
done
