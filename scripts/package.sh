#!/usr/bin/env bash
# Makes the Debian package from the run configuration (build/run-release: link-time optimised,
# as shipped; configured and built here as far as it needs, from a fresh clone too) into
# build/package/, and checks it:
#
#   bash scripts/package.sh          the .deb only
#   bash scripts/package.sh check    the .deb, then: unpacks it into a scratch root (dpkg -x),
#                                    looks for every file it must install, runs the installed
#                                    ravo-run on the installed firmware and blank cartridge
#                                    (the boot screen must be the end-to-end tests' golden one),
#                                    assembles an example with the installed ravo-asm, takes
#                                    the firmware apart with ravo-dis and assembles it back to
#                                    the same bytes, starts and closes the installed ravo, and runs lintian (an error
#                                    fails, other tags are shown)
#
# scripts/test.sh runs the check in its complete run.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-build}
case "$mode" in
  build | check) ;;
  *)
    echo "usage: scripts/package.sh [check]" >&2
    exit 2 ;;
esac

# What the install makes keeps the usual permissions whatever the caller's umask.
umask 022
out=build/package
rm -rf "$out"
mkdir -p "$out"
cmake --preset run >/dev/null
cmake --build build/run-release --parallel "$(nproc)"
cpack --config build/run-release/CPackConfig.cmake -B "$out" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
debs=("$out"/ravo_*.deb)
deb=${debs[0]}
echo "package: $deb"
[ "$mode" = check ] || exit 0

passed=0
failed=0
pass() { echo "  ok: $1"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $1"; failed=$((failed + 1)); }

root="$PWD/$out/root"
dpkg -x "$deb" "$root"

installed=(
  usr/bin/ravo usr/bin/ravo-run usr/bin/ravo-asm usr/bin/ravo-dis
  usr/share/ravo/rom.bin usr/share/ravo/rom.sym usr/share/ravo/face.bmp usr/share/ravo/keys.bmp
  usr/share/ravo/overlay.bmp usr/share/ravo/smp0.bin
  usr/share/applications/ravo.desktop
  usr/share/icons/hicolor/48x48/apps/ravo.png usr/share/icons/hicolor/256x256/apps/ravo.png
  usr/share/man/man1/ravo.1.gz usr/share/man/man1/ravo-run.1.gz
  usr/share/man/man1/ravo-asm.1.gz usr/share/man/man1/ravo-dis.1.gz
  usr/share/doc/ravo/copyright usr/share/doc/ravo/changelog.gz
  usr/share/doc/ravo/README.md usr/share/doc/ravo/docs/programming.md
  usr/share/doc/ravo/docs/tools.md usr/share/doc/ravo/examples/hello.s
  usr/share/doc/ravo/examples/lib/text.s usr/share/doc/ravo/examples/lib/font.s
)
missing=()
for f in "${installed[@]}"; do [ -f "$root/$f" ] || missing+=("$f"); done
if [ ${#missing[@]} -eq 0 ]; then
  pass "the package installs its ${#installed[@]} files"
else
  fail "the package lacks ${missing[*]}"
fi

# A run folder laid out by hand from the installed files, as a user of ravo-run would.
folder="$PWD/$out/folder"
mkdir -p "$folder"
cp "$root"/usr/share/ravo/rom.bin "$root"/usr/share/ravo/smp0.bin "$folder"/
if (cd "$folder" && "$root/usr/bin/ravo-run" --no-save --time 2024-03-15T13:45:30 --ms 1500 \
    --lcd-text >screen.txt 2>errors.txt) && [ ! -s "$folder/errors.txt" ] &&
    cmp -s "$folder/screen.txt" tests/e2e/golden/boot.txt; then
  pass "the installed ravo-run boots the installed firmware to the golden screen"
else
  fail "the installed ravo-run on the installed firmware (see $folder/screen.txt, errors.txt)"
fi

if "$root/usr/bin/ravo-asm" examples/count.s -o "$folder/count.bin" --range 8000:FEFF &&
    cmp -s "$folder/count.bin" build/run-release/examples/count.bin; then
  pass "the installed ravo-asm assembles an example as the build does"
else
  fail "the installed ravo-asm on examples/count.s"
fi

# The installed examples copied elsewhere, each assembled there with the README's command, as
# the build assembles it.
cp -r "$root/usr/share/doc/ravo/examples" "$folder/examples"
bad=()
for source in "$folder"/examples/*.s; do
  name=$(basename "$source" .s)
  (cd "$folder/examples" && "$root/usr/bin/ravo-asm" "$name.s" -o rom.bin --range 8000:FEFF \
    -l "$name.lst" >/dev/null 2>&1) && cmp -s "$folder/examples/rom.bin" \
    "build/run-release/examples/$name.bin" || bad+=("$name")
done
if [ ${#bad[@]} -eq 0 ] && [ -n "$(ls "$folder"/examples/*.s)" ]; then
  pass "the installed examples assemble where they are copied, as the build does"
else
  fail "the installed examples ${bad[*]}"
fi

# The installed firmware taken apart with its names and put together again, byte for byte.
if "$root/usr/bin/ravo-dis" "$root/usr/share/ravo/rom.bin" --org 8000 \
    --symbols "$root/usr/share/ravo/rom.sym" -o "$folder/rom.s" &&
    "$root/usr/bin/ravo-asm" "$folder/rom.s" -o "$folder/again.bin" --range 8000:FEFF &&
    cmp -s "$folder/again.bin" "$root/usr/share/ravo/rom.bin" && grep -q '^PutChar:$' "$folder/rom.s"; then
  pass "the installed ravo-dis gives back source of the installed firmware"
else
  fail "the installed ravo-dis on the installed firmware (see $folder/rom.s)"
fi

# The window on the offscreen platform: a termination closes it as the user would, and the
# shut-down writes the clock image, so rtc.bin shows that it started the machine and ended well.
cp "$root"/usr/share/ravo/{face,keys,overlay}.bmp "$folder"/
status=0
(cd "$folder" && QT_QPA_PLATFORM=offscreen timeout -s TERM -k 10 5 "$root/usr/bin/ravo" \
  >window.txt 2>&1) || status=$?
if [ "$status" -eq 124 ] && [ "$(stat -c %s "$folder/rtc.bin" 2>/dev/null)" = 64 ]; then
  pass "the installed ravo runs the installed files and shuts down"
else
  fail "the installed ravo (status $status; see $folder/window.txt)"
fi

# Installed, every program answers --version (ravo without a window), and ravo started with no folder where no
# rom.bin lies it lays out the user's folder from share/ravo and runs there.
version=$(dpkg-deb -f "$deb" Version)
wrong=()
for program in ravo ravo-run ravo-asm ravo-dis; do
  [ "$("$root/usr/bin/$program" --version 2>&1)" = "$program $version" ] || wrong+=("$program")
done
if [ ${#wrong[@]} -eq 0 ]; then
  pass "the installed programs' --version says $version"
else
  fail "the installed ${wrong[*]} --version"
fi
mkdir -p "$out/empty"
status=0
(cd "$out/empty" && XDG_DATA_HOME="$PWD/../data" QT_QPA_PLATFORM=offscreen \
  timeout -s TERM -k 10 5 "$root/usr/bin/ravo" >../empty.txt 2>&1) || status=$?
laid=$(cd "$out/data/ravo" 2>/dev/null && echo *)
if [ "$status" -eq 124 ] && [ "$laid" = "face.bmp keys.bmp overlay.bmp rom.bin rom.sym rtc.bin smp0.bin" ] &&
    [ -z "$(ls -A "$out/empty")" ]; then
  pass "the installed ravo lays out and runs in the user's folder"
else
  fail "the installed ravo without a folder (status $status; $out/data/ravo holds: $laid)"
fi

# The installed Python module, found where Debian's python3 looks under /usr, boots the installed
# firmware to the same golden screen.
modules=("$root"/usr/lib/python3/dist-packages/ravo.cpython-*.so)
if [ -f "${modules[0]}" ] &&
    PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, ravo
with ravo.Machine(sys.argv[1], save=False, time="2024-03-15T13:45:30") as m:
    m.run(ms=1500)
    sys.stdout.write(m.lcd_text())' "$folder" >"$folder/python-screen.txt" 2>"$folder/python-errors.txt" &&
    cmp -s "$folder/python-screen.txt" tests/e2e/golden/boot.txt; then
  pass "the installed Python module boots the installed firmware to the golden screen"
else
  fail "the installed Python module (see $folder/python-screen.txt, python-errors.txt)"
fi

# lintian's exit status is not 0 when it reports an error; as root it says it would rather not
# run as root, which is no finding.
if lintian --fail-on error "$deb" >"$out/lintian.txt" 2>"$out/lintian-errors.txt"; then
  pass "lintian finds no error ($(grep -c '' "$out/lintian.txt" || true) other tags)"
else
  fail "lintian"
  cat "$out/lintian-errors.txt"
fi
sed 's/^/  lintian: /' "$out/lintian.txt"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
