#!/usr/bin/env bash
# Checks that the folders are layers and that includes run only downward through them:
#   processor/, machine/   the core: includes nothing from debugger/, frontend/, window/, tools/
#   debugger/              nothing from frontend/, window/ or tools/
#   frontend/              nothing from window/ or tools/
#   tools/, web/, fuzz/, bench/    nothing from window/
#   python/ (the Python module)    nothing from window/
#   window/                may include every layer below it
# and that Qt is included only in window/ and its tests (tests/window/). Every other folder of
# tests/ is held to the rule of the layer it tests.
#
#   scripts/check-layers.sh [compile_commands.json]
#
# Given a build's compile_commands.json, it also checks that every .cpp of the native folders is
# compiled by that build, so that a file no target takes cannot go unnoticed.
# Prints every include or file that breaks a rule and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

status=0
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'

check() { # folder, forbidden include pattern (extended regex, after the < or ")
    local folder=$1 forbidden=$2 hits
    [ -d "$folder" ] || return 0
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "$include_pattern($forbidden)" "$folder")
    if [ -n "$hits" ]; then
        echo "$hits"
        status=1
    fi
}

qt='Q[A-Za-z]|qt'
check processor "debugger/|frontend/|window/|tools/|$qt"
check machine "debugger/|frontend/|window/|tools/|$qt"
check debugger "frontend/|window/|tools/|$qt"
check frontend "window/|tools/|$qt"
for folder in tools web fuzz bench python; do check "$folder" "window/|$qt"; done
check tests/processor "debugger/|frontend/|window/|tools/|$qt"
check tests/machine "debugger/|frontend/|window/|tools/|$qt"
check tests/debugger "frontend/|window/|tools/|$qt"
check tests/frontend "window/|tools/|$qt"
for folder in tests/asm tests/dis tests/e2e tests/support; do check "$folder" "window/|$qt"; done

if [ $status -ne 0 ]; then
    echo "check-layers: the includes above reach an upper layer, or Qt outside window/" >&2
else
    echo "check-layers: every include runs downward, and Qt is only in window/"
fi

if [ $# -ge 1 ]; then
    commands=$1
    if [ ! -f "$commands" ]; then
        echo "check-layers: no $commands" >&2
        exit 1
    fi
    # The browser's build (web/) and the fuzz configuration (fuzz/) are other builds.
    missing=0
    while IFS= read -r f; do
        if ! grep -qF "\"file\": \"$PWD/$f\"" "$commands"; then
            echo "$f"
            missing=1
        fi
    done < <(find processor machine debugger frontend window tools tests bench python -name '*.cpp' | sort)
    if [ $missing -ne 0 ]; then
        echo "check-layers: the files above are compiled by no target of the build" >&2
        status=1
    else
        echo "check-layers: every .cpp is compiled by a target"
    fi
fi
exit $status
