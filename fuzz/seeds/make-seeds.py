#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:

    python3 fuzz/seeds/make-seeds.py build/fuzz/ravo-asm

- cpu: each cpu/NAME.s, assembled by ravo-asm into a 512-byte memory pattern, behind the header
  its "; header:" line describes (fields not named are 0, the RAM size 16384);
- asm-line: assembler lines in several bases and at several addresses;
- asm-file: pieces of the firmware's source and a source that uses every directive and the
  scratch folder's include files;
- ini: the settings file the run folder starts with, and variants;
- smp: cartridge command sequences.
The input formats are described at the top of each fuzz/Fuzz*.cpp. Files that are not written
here (inputs that once found a fault) stay as they are."""
import pathlib
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
CORPUS = HERE.parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# --- cpu --------------------------------------------------------------------------------------

CPU_FIELDS = ["r0", "r1", "r2", "r3", "r4", "r5", "sp", "pc", "psw", "cpc", "cps", "mapctl",
              "romctl", "ramsize", "steps"]
CPU_BYTES = ["requests", "events", "interval", "key"]


def cpu_header(source):
    values = {"ramsize": 0x4000}
    for line in source.splitlines():
        if line.startswith("; header:"):
            for item in line.split(":", 1)[1].split():
                name, value = item.split("=")
                values[name] = int(value, 16)
    return (struct.pack("<15H", *(values.get(f, 0) for f in CPU_FIELDS)) +
            bytes(values.get(b, 0) for b in CPU_BYTES))


def cpu_seeds(asm):
    for source in sorted((HERE / "cpu").glob("*.s")):
        with tempfile.TemporaryDirectory() as tmp:
            image = pathlib.Path(tmp) / "image"
            subprocess.run([asm, str(source), "-o", str(image), "--range", "0:1FF"], check=True)
            write("cpu", source.stem, cpu_header(source.read_text()) + image.read_bytes())


# --- asm-line ---------------------------------------------------------------------------------

LINES = [
    "mov #12,r0", "MOVB R1,(R2)+", "clr @(r1)", "mov 1008,6(r1)", "mov @#0,@1000",
    "mov -(sp),@-(r5)", "jmp 2014", "jsr pc,@#8000", "rts pc", "mul r2,r3", "div (r0)+,r4",
    "xor r1,(r2)", "ashc r0,r2", "ash #3,r1", "br 1000", "bhis 0FFE", "blos 0", "sob r1,0FFE",
    "spl 3", "emt ff", "trap 0", "mark 5", "clear cv", "set ", "ccc", "halt", "go", "wcps",
    ".word 1234", "fadd r3", "mtps #e0", "mfps -(sp)", "swab @r4", "incb @-(pc)",
    "add  r0 , @12(sp)", "sub @(r5)+,-(r6)", "mov r10,r1", "mov #,r0",
]


def line_seeds():
    # (base selector: base 8 + n, address, three words for the disassembly direction)
    settings = [(8, 0x1000, (0x15C0, 0x0012, 0x0000)), (0, 0xFFFE, (0x0100, 0, 0)),
                (2, 0x2001, (0x7E42, 0xFFFF, 0x8000))]
    for i, line in enumerate(LINES):
        base, addr, words = settings[i % len(settings)]
        write("asm-line", f"line{i:02}",
              bytes([base]) + struct.pack("<4H", addr, *words) + line.encode())


# --- asm-file ---------------------------------------------------------------------------------

DIRECTIVES = """\
; every directive, and the scratch folder's files
        .include "defs.s"
        .include "code.s"
        .radix 10
        .org 1000
start:  mov #stack,sp
        mov tab+2(r1),r0
        mov -2(r5),r0
        br .-4
        .word end-start, (start+2)-., 'A', -1
        .byte 1, -128, 255, 'z'
        .ascii "tab\\there\\n\\"quoted\\" \\\\ \\'"
        .asciz ";not a comment"
        .even
tab:    .blkw 3
        .blkb 1
        .even
        .radix 8
        .word 177777, 10.
end:
"""

INCLUDES = """; include faults: a cycle, symbols defined twice, a folder, a missing file
        .include "self.s"
        .include "both.s"
        .include ".."
        .include "none.s"
"""


def file_seeds():
    flags = {"plain": (0, 0, 0), "listed": (1, 0, 0), "ranged": (3, 0x8000, 0xFEFF)}
    firmware = (ROOT / "firmware" / "ravo.s").read_text().replace("/", " ")
    pieces = firmware.split("\n; --- ")
    chunks, chunk = [], ""
    for piece in pieces:
        chunk += ("\n; --- " if chunk else "") + piece
        if len(chunk) > 3000:
            chunks.append(chunk)
            chunk = ""
    chunks.append(chunk)
    font = (ROOT / "examples" / "lib" / "font.s").read_text().replace("/", " ")[:3000]
    sources = [("directives", DIRECTIVES), ("includes", INCLUDES), ("font", font)] + \
        [(f"firmware{i}", c) for i, c in enumerate(chunks)]
    for i, (name, text) in enumerate(sources):
        key = list(flags)[i % len(flags)]
        f, first, last = flags[key]
        write("asm-file", name, bytes([f]) + struct.pack("<2H", first, last) + text.encode())


# --- ini --------------------------------------------------------------------------------------

def ini_seeds():
    default = (ROOT / "frontend" / "default-ravo.ini").read_text()
    write("ini", "default", default.encode())
    write("ini", "default-crlf", default.replace("\n", "\r\n").encode())
    write("ini", "values", b"""[settings]
cpuspeed = $7FFFFFFF
RAMSIZE=0x7001
[ Debugger ]
SaveRom = "1"
Radix = -0X10
Radix = 8
""")
    write("ini", "odd", b"""; comment only
[Settings
CpuSpeed=+2147483648
[Settings]
  CpuSpeed	=	-2147483648
RamSize='100000'
[]
=5
[Debugger]
SaveRom=0xFFFFFFFF
Radix
""")


# --- smp --------------------------------------------------------------------------------------

def smp_op(kind, slot, *data):
    return bytes([kind | slot << 4, *data])


def smp_seeds():
    small = struct.pack("<2H", 32, 16)
    # Load an address, write three bytes up, read them back down, compare the files.
    write("smp", "write-read", bytes([3]) + small +
          smp_op(0, 0, 0xA0) + smp_op(1, 0, 0x00) + smp_op(1, 0, 0x05) +
          smp_op(0, 0, 0xC0) + smp_op(1, 0, 0x11) + smp_op(1, 0, 0x22) + smp_op(1, 0, 0x33) +
          smp_op(0, 0, 0x10) + smp_op(2, 0, 4) + smp_op(7, 0))
    # The same through the serial interface, on slot 1, then a reset.
    write("smp", "serial", bytes([3]) + small +
          smp_op(5, 1, 0xA0, 2, 0x00, 0x0E) + smp_op(5, 1, 0xE0, 3, 1, 2, 3) +
          smp_op(5, 1, 0xA0, 1, 0x0C) + smp_op(6, 1, 0xD0, 5) + smp_op(3, 1) + smp_op(7, 1))
    # A large image: 24-bit addresses, read-only; a missing slot 1 and slot "2".
    write("smp", "large", bytes([1 | 4]) + struct.pack("<2H", 0x20, 0) +
          smp_op(0, 0, 0xA0) + smp_op(1, 0, 0x01) + smp_op(1, 0, 0x00) + smp_op(1, 0, 0x1F) +
          smp_op(0, 0, 0xC0) + smp_op(1, 0, 0x99) + smp_op(0, 0, 0x1F) + smp_op(2, 0, 3) +
          smp_op(1, 1, 0) + smp_op(0, 3, 0xD0) + smp_op(1, 3, 0) + smp_op(7, 0))
    # Wrapping below address 0 and past the end; a close, a cut image and a reopen.
    write("smp", "wrap-cut", bytes([1]) + struct.pack("<2H", 0xFFFF, 0) +
          smp_op(0, 0, 0x10) + smp_op(2, 0, 3) + smp_op(0, 0, 0x2F) + smp_op(1, 0, 0x44) +
          smp_op(8, 0, 0x80) + smp_op(0, 0, 0xD0) + smp_op(2, 0, 2) + smp_op(4, 0) +
          smp_op(1, 0, 0) + smp_op(3, 0) + smp_op(7, 0))


def main():
    cpu_seeds(sys.argv[1])
    line_seeds()
    file_seeds()
    ini_seeds()
    smp_seeds()


main()
