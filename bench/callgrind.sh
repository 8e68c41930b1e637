#!/usr/bin/env bash
# Counts host instructions with callgrind (exact, whatever the host's load) and prints the table
# of bench/README.md: host instructions per emulated instruction on the three loops of
# bench/loops.md for Ravo and SIMH, and what each study feature costs on and off.
#
#   bash bench/callgrind.sh
#
# Every figure is two run lengths subtracted, so that start-up and shut-down drop out: a loop runs
# with two outer counts, and (host instructions of the longer - of the shorter) / (emulated
# instructions of the longer - of the shorter) is the cost of one emulated instruction.
#
# Environment: RAVO_RUN (default build/bench/ravo-run), SIMH (default /usr/bin/pdp11), ROM (the
# firmware image for the idle rows; default firmware/rom.bin of RAVO_RUN's build, then of
# build/release), ONLY (a regular expression: only the rows whose name matches).
set -euo pipefail
cd "$(dirname "$0")/.."

RAVO_RUN=${RAVO_RUN:-$PWD/build/bench/ravo-run}
SIMH=${SIMH:-/usr/bin/pdp11}
ONLY=${ONLY:-.}
if [ -z "${ROM:-}" ]; then
    for ROM in "$(dirname "$RAVO_RUN")/firmware/rom.bin" "$PWD/build/release/firmware/rom.bin" ""; do
        [ -f "$ROM" ] && break
    done
fi
for tool in valgrind "$SIMH" "$RAVO_RUN"; do
    if ! command -v "$tool" >/dev/null; then
        echo "callgrind.sh needs $tool (valgrind and simh are Debian packages; ravo-run: bash scripts/build.sh bench)" >&2
        exit 1
    fi
done

SCALE=1
source bench/loops.sh
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# Host instructions of a command run under callgrind.
count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected :/ {print $4}'
}

# The two outer counts of each loop: short enough for callgrind, long enough that the loop
# dominates the difference (about a million emulated instructions).
declare -A SHORT LONG
SHORT[alu]=1 LONG[alu]=3
SHORT[rmw]=1 LONG[rmw]=5
SHORT[copy]=50 LONG[copy]=250

# The steps of a Ravo run of loop name with outer count m: the stub's, then the loop's up to its
# HALT.
ravo_steps() { # name m
    local words
    read -ra words <<<"$(loop_words_with "$1" "$2")"
    echo $((3 + 2 * ${#words[@]} + 1 + 1 + $2 * LOOP_K[$1]))
}

# Host instructions per emulated instruction of ravo-run on loop name, extra options after.
ravo_per_step() { # name options...
    local name=$1
    shift
    local m c=()
    for m in "${SHORT[$name]}" "${LONG[$name]}"; do
        local words
        read -ra words <<<"$(loop_words_with "$name" "$m")"
        make_ravo_folder "$name-$m" "${LOOP_START[$name]}" "${words[@]}"
        c+=("$(cd "$SCRATCH/ravo-$name-$m" &&
            count "$RAVO_RUN" --no-save --steps "$(ravo_steps "$name" "$m")" "$@")")
    done
    awk -v a="${c[0]}" -v b="${c[1]}" -v n=$(((LONG[$name] - SHORT[$name]) * LOOP_K[$name])) \
        'BEGIN {printf "%.1f", (b - a) / n}'
}

simh_per_step() { # name
    local name=$1 m c=()
    for m in "${SHORT[$name]}" "${LONG[$name]}"; do
        local words
        read -ra words <<<"$(loop_words_with "$name" "$m")"
        make_simh_file "$SCRATCH/$name-$m.sim" "${LOOP_START[$name]}" "${LOOP_START[$name]}" \
            "${words[@]}"
        c+=("$(cd "$SCRATCH" && count "$SIMH" "$name-$m.sim" </dev/null)")
    done
    awk -v a="${c[0]}" -v b="${c[1]}" -v n=$(((LONG[$name] - SHORT[$name]) * LOOP_K[$name])) \
        'BEGIN {printf "%.1f", (b - a) / n}'
}

# One row: a name and the figure for each loop.
row() { # label command...
    local label=$1
    shift
    [[ "$label" =~ $ONLY ]] || return 0
    local figures=() name
    for name in "${LOOPS[@]}"; do figures+=("$("$@" "$name")"); done
    printf '| %s | %s |\n' "$label" "$(IFS='|'; echo "${figures[*]}" | sed 's/|/ | /g')"
}

ravo_with() { # options... name (the loop last, as row passes it)
    local name=${!#}
    ravo_per_step "$name" "${@:1:$#-1}"
}

# 64 and 1000 watched words below all of the loops' data: every access goes through the check.
watches() { # n
    local i out=()
    for ((i = 0; i < $1; ++i)); do out+=(--watch "$(printf '%04X' $((0x0100 + 2 * i)))"); done
    echo "${out[@]}"
}

echo "Ravo: $RAVO_RUN; SIMH: $SIMH; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "Host instructions per emulated instruction (callgrind, two run lengths subtracted):"
echo
echo "| run | $(IFS='|'; echo "${LOOPS[*]}" | sed 's/|/ | /g') |"
echo "|---|---|---|---|"
row "Ravo" ravo_with
row "SIMH 11/73" simh_per_step
row "Ravo, --break 7000 (never reached)" ravo_with --break 7000
row "Ravo, --watch 7000-70FF:rw (above the data)" ravo_with --watch 7000-70FF:rw
row "Ravo, 1 --watch below the data" ravo_with $(watches 1)
row "Ravo, 64 --watch below the data" ravo_with $(watches 64)
row "Ravo, --history 16" ravo_with --history 16

# A trace writes a line a step: the copy loop alone, with shorter runs (20,000 lines between them).
if [[ "trace" =~ $ONLY ]]; then
    SHORT[copy]=1 LONG[copy]=5
    trace=$(ravo_per_step copy --trace /dev/null)
    echo
    echo "--trace: $trace host instructions a line and step (copy loop)"
fi

# The idle machine: the firmware waiting for a key at CpuSpeed 100000 for 100 s of machine time,
# against 10 s, in host instructions per second of machine time.
if [ -n "$ROM" ] && [[ "idle" =~ $ONLY ]]; then
    dir=$SCRATCH/idle
    mkdir -p "$dir"
    cp "$ROM" "$dir/rom.bin"
    printf '[Settings]\nCpuSpeed=100000\n' >"$dir/ravo.ini"
    short=$(cd "$dir" && count "$RAVO_RUN" --no-save --time 2026-12-16T02:00:00 --ms 10000)
    long=$(cd "$dir" && count "$RAVO_RUN" --no-save --time 2026-12-16T02:00:00 --ms 100000)
    TIMEFORMAT='%U %S'
    cpu=$( { time (cd "$dir" && "$RAVO_RUN" --no-save --time 2026-12-16T02:00:00 --ms 100000 \
        >/dev/null); } 2>&1 | awk '{print $1 + $2}')
    echo
    printf 'Idle firmware at CpuSpeed 100000: %.0f host instructions per second of machine time\n' \
        "$(awk -v a="$short" -v b="$long" 'BEGIN {print (b - a) / 90}')"
    echo "Idle firmware at CpuSpeed 100000, --ms 100000: $long host instructions, $cpu s of CPU"
fi
