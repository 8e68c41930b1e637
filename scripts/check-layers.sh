#!/usr/bin/env bash
# Checks that includes run only downward through the layers:
#   processor/, machine/      nothing from debugger/, frontend/ or tools/
#   debugger/ (no window)     nothing from frontend/ or tools/, and no Qt
#   frontend/ (no window)     nothing from tools/, and no Qt
# The window's files (debugger/Debug*, frontend/Main*, ThdTimer*, ravo.cpp) may include any layer.
# Prints every include that breaks the rule and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
check() { # folder-glob, forbidden include pattern, files to leave out (regex)
    local files=$1 forbidden=$2 skip=$3 f
    for f in $files; do
        [ -f "$f" ] || continue
        if [ -n "$skip" ] && [[ "$f" =~ $skip ]]; then continue; fi
        if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($forbidden)" "$f" \
            | sed "s|^|$f:|"; then
            status=1
        fi
    done
}

check "processor/* machine/*" "debugger/|frontend/|tools/|Q" ""
check "debugger/*" "frontend/|tools/|Q" "^debugger/Debug[^/]*$"
check "frontend/*" "tools/|Q" "^frontend/(Main|ThdTimer)[^/]*$|^frontend/ravo\.cpp$"

if [ $status -ne 0 ]; then
    echo "check-layers: the includes above reach an upper layer" >&2
else
    echo "check-layers: every include runs downward"
fi
exit $status
