# Sourced by the scripts of bench/: the reference loops of bench/loops.md, and what runs them in
# ravo-run and in SIMH. Needs SCALE (default 1) before it is sourced; make_ravo_folder and
# make_simh_file write under SCRATCH.

SCALE=${SCALE:-1}

# ---------------------------------------------------------------------------------------------
# The loops, from bench/loops.md: name, start address (octal), outer count M, instructions per
# outer pass K, and the words (octal, M for the outer count). A run executes 2 + M x K
# instructions including the HALT.

LOOPS_FILE=bench/loops.md
declare -A LOOP_START LOOP_M LOOP_K LOOP_WORDS LOOP_RAW
LOOPS=()
while read -r name start m k words; do
    LOOPS+=("$name")
    LOOP_START[$name]=$start
    LOOP_M[$name]=$((m * SCALE))
    LOOP_K[$name]=$k
    LOOP_RAW[$name]=$words
    LOOP_WORDS[$name]=${words//M/$(printf '%06o' "${LOOP_M[$name]}")}
done < <(awk '
    function flush() {
        if (name != "" && words != "") print name, start, m, k, words
        name = ""; words = ""
    }
    /^## / { flush(); name = $2; m = k = start = ""; next }
    /^- outer count: / { m = $4 }
    /^- instructions per outer pass: / { k = $6 }
    /^    [0-7][0-7][0-7][0-7][0-7][0-7]  / {
        if (words == "") start = $1
        for (i = 2; i <= NF && ($i ~ /^[0-7][0-7][0-7][0-7][0-7][0-7]$/ || $i == "M"); ++i)
            words = words " " $i
    }
    END { flush() }' "$LOOPS_FILE")
if [ ${#LOOPS[@]} -eq 0 ]; then
    echo "no loops found in $LOOPS_FILE" >&2
    exit 1
fi

# The words of a loop with another outer count.
loop_words_with() { # name count
    echo "${LOOP_RAW[$1]//M/$(printf '%06o' "$2")}"
}

# Little-endian bytes of octal words, as printf escapes.
word_bytes() {
    local w v
    for w in "$@"; do
        v=$((8#$w))
        printf '\\x%02x\\x%02x' $((v & 0xFF)) $((v >> 8))
    done
}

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

