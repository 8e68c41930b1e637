#!/usr/bin/env python3
"""Makes cases.txt: generated instruction cases whose expected outcome comes from an outside
model, Debian's SIMH PDP-11 simulator (package simh, program pdp11) set up as an 11/03.

Run once (python3 tests/processor/simh/make-cases.py); the file it writes is committed and read
by the processor tests (SimhCasesTest.cpp), which need no SIMH.

Each case puts one instruction (with its index words) at 0x1000 followed by BR ., sets the
registers, PSW and memory words, runs three steps and records the registers, PSW and every word
it set up plus the stack. Three steps are enough for either machine to end in a BR . loop,
whether or not the instruction ends in a trap (the trace trap included), however each of them
counts the trap's entry.

Left out, where this processor is meant to differ from an 11/03:
- word accesses at odd addresses (this processor reads and writes them, an 11/03 traps);
- JMP and JSR to a register (vector 4 here), HALT and the halt-mode instructions, WAIT, RESET;
- MFPS and MTPS on memory at odd addresses (as the first item), and the PSW's high byte;
- RTI and RTT while T is already set: an 11/03 traces the return itself (T as it stood before
  it), this processor looks at T after the instruction (a popped PSW without T ends the trace at
  once) and its RTT always skips the trace trap once;
- reserved and floating-point opcodes, MUL, DIV, ASH, ASHC (an 11/03 without EIS).
"""
import random
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
CODE = 0x1000
STACK = 0x0800
HANDLERS = 0x3000
BR_SELF = 0o000777
STEPS = 3

rng = random.Random(2911)

# The frame every case starts from: each vector 4..0x1C sends PC to HANDLERS + vector with PSW
# 0xE0, where BR . waits; the stack's top words are zero.
FRAME = {}
for v in range(0x04, 0x20, 4):
    FRAME[v] = HANDLERS + v
    FRAME[v + 2] = 0x00E0
    FRAME[HANDLERS + v] = BR_SELF
for a in range(STACK - 8, STACK + 2, 2):
    FRAME[a] = 0
WATCH_STACK = list(range(STACK - 8, STACK + 2, 2))

WORDS = [0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF, 0x5555,
         0xAAAA, 0x0180, 0x7F7F]


def some_word():
    return rng.choice(WORDS) if rng.random() < 0.7 else rng.randrange(0x10000)


class Case:
    def __init__(self, name):
        self.name = name
        self.code = []
        self.regs = [0] * 8
        self.regs[6] = STACK
        self.psw = 0
        self.mem = {}

    def operand(self, mode, reg, target, size, value, index_words):
        """Sets up register reg so that an operand of this mode reaches target (for mode 0 the
        register holds the value); value goes to the target word or byte."""
        step = 1 if size == 1 and reg < 6 else 2
        if mode == 0:
            self.regs[reg] = value
            return
        if size == 1:
            word = self.mem.get(target & ~1, rng.randrange(0x10000))
            if target & 1:
                word = (word & 0x00FF) | (value & 0xFF) << 8
            else:
                word = (word & 0xFF00) | (value & 0xFF)
            self.mem[target & ~1] = word
        else:
            self.mem[target] = value
        pointer = target + 0x80 & 0xFFFE
        if mode in (3, 5, 7):
            self.mem[pointer] = target
        if mode in (1, 2):
            self.regs[reg] = target
        elif mode == 3:
            self.regs[reg] = pointer
        elif mode == 4:
            self.regs[reg] = target + step
        elif mode == 5:
            self.regs[reg] = pointer + 2
        else:
            x = rng.choice([2, 6, 0x40, 0xFFFE, 0x1234]) & 0xFFFE
            base = target if mode == 6 else pointer
            self.regs[reg] = (base - x) & 0xFFFF
            index_words.append(x)


cases = []

MODES = [0, 1, 2, 3, 4, 5, 6, 7]


def byte_target(base):
    return base + rng.choice([0, 1])


def double(name, op, size):
    for src_mode in MODES:
        for dst_mode in MODES:
            for c in (0, 1):
                for _ in range(2 if src_mode == 0 and dst_mode == 0 else 1):
                    k = Case(f"{name} m{src_mode}{dst_mode} c{c}")
                    index = []
                    s = some_word()
                    d = some_word()
                    k.operand(src_mode, 1, byte_target(0x2000) if size == 1 else 0x2000, size, s,
                              index)
                    k.operand(dst_mode, 2, byte_target(0x2200) if size == 1 else 0x2200, size, d,
                              index)
                    k.code = [op | (src_mode << 3 | 1) << 6 | dst_mode << 3 | 2] + index
                    k.psw = rng.randrange(16) & ~1 | c
                    cases.append(k)


def single(name, op, size, values=None):
    for mode in MODES:
        for c in (0, 1):
            picks = values if values is not None and mode == 0 else [None] * (3 if mode == 0 else 1)
            for v in picks:
                k = Case(f"{name} m{mode} c{c}")
                index = []
                value = some_word() if v is None else v
                k.operand(mode, 3, byte_target(0x2400) if size == 1 else 0x2400, size, value,
                          index)
                k.code = [op | mode << 3 | 3] + index
                k.psw = rng.randrange(16) & ~1 | c
                cases.append(k)


for name, op in [("MOV", 0o010000), ("CMP", 0o020000), ("BIT", 0o030000), ("BIC", 0o040000),
                 ("BIS", 0o050000), ("ADD", 0o060000), ("SUB", 0o160000)]:
    double(name, op, 2)
for name, op in [("MOVB", 0o110000), ("CMPB", 0o120000), ("BITB", 0o130000),
                 ("BICB", 0o140000), ("BISB", 0o150000)]:
    double(name, op, 1)

EDGE = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x4000, 0x40, 0xC0, 0x8080, 0x0100]
for name, op in [("CLR", 0o005000), ("COM", 0o005100), ("INC", 0o005200), ("DEC", 0o005300),
                 ("NEG", 0o005400), ("ADC", 0o005500), ("SBC", 0o005600), ("TST", 0o005700),
                 ("ROR", 0o006000), ("ROL", 0o006100), ("ASR", 0o006200), ("ASL", 0o006300)]:
    single(name, op, 2, EDGE)
    single(name + "B", op | 0o100000, 1, EDGE)
single("SWAB", 0o000300, 2, EDGE)
single("SXT", 0o006700, 2, [0, 0x1234])
single("MFPS", 0o106700, 1, [0, 0x1234, 0xFF00])


def mtps():
    for mode in (0, 1, 2, 6):
        for t in (0, 1):
            for c in (0, 1):
                for byte in (0x00, 0x01, 0x10, 0x11, 0xEF, 0xFF, 0x1E, 0x80, rng.randrange(256)):
                    k = Case(f"MTPS m{mode} t{t} c{c} {byte:02X}")
                    index = []
                    k.operand(mode, 3, 0x2400, 1, byte | rng.randrange(256) << 8, index)
                    k.code = [0o106400 | mode << 3 | 3] + index
                    k.psw = rng.randrange(16) & ~1 | c | t << 4
                    cases.append(k)


def returns():
    # RTI and RTT popping a PSW with or without T and C: the trace trap comes before the next
    # instruction after RTI, after it for RTT. The return goes to an INC R0 and then BR .
    for name, op in (("RTI", 0o000002), ("RTT", 0o000006)):
        for t in (0, 1):
            for c in (0, 1):
                k = Case(f"{name} t{t} c{c}")
                k.code = [op]
                k.regs[6] = STACK - 4
                back = 0x2600
                k.mem[STACK - 4] = back
                k.mem[STACK - 2] = rng.randrange(16) & ~1 | c | t << 4 | rng.choice([0, 0xE0])
                k.mem[back] = 0o005200  # INC R0
                k.mem[back + 2] = BR_SELF
                k.regs[0] = 0x7FFF
                cases.append(k)


def xor():
    for mode in MODES:
        for c in (0, 1):
            k = Case(f"XOR m{mode} c{c}")
            index = []
            k.regs[1] = some_word()
            k.operand(mode, 2, 0x2200, 2, some_word(), index)
            k.code = [0o074000 | 1 << 6 | mode << 3 | 2] + index
            k.psw = rng.randrange(16) & ~1 | c
            cases.append(k)


mtps()
returns()
xor()
# A data instruction with T set traps after it: its codes are then read from the pushed PSW.
for name, op in (("INC", 0o005200), ("ASLB", 0o106300), ("SBC", 0o005600)):
    for c in (0, 1):
        k = Case(f"{name} traced c{c}")
        k.regs[3] = rng.choice([0, 0x80, 0x8000, 0xFF])
        k.code = [op | 3]
        k.psw = 0x10 | c
        cases.append(k)


def script():
    lines = ["set cpu 11/03"]
    for k in cases:
        mem = dict(FRAME)
        mem.update(k.mem)
        for i, w in enumerate(k.code + [BR_SELF]):
            mem[CODE + 2 * i] = w
        k.all_mem = mem
        k.watch = sorted(set(k.mem) | set(WATCH_STACK) | {CODE + 2 * i for i in range(len(k.code))})
        for a, w in sorted(mem.items()):
            lines.append(f"d {a:o} {w:o}")
        for r in range(6):
            lines.append(f"d r{r} {k.regs[r]:o}")
        lines.append(f"d sp {k.regs[6]:o}")
        lines.append(f"d pc {CODE:o}")
        lines.append(f"d psw {k.psw:o}")
        lines.append(f"s {STEPS}")
        for r in ["r0", "r1", "r2", "r3", "r4", "r5", "sp", "pc", "psw"]:
            lines.append(f"e {r}")
        for a in k.watch:
            lines.append(f"e {a:o}")
        # Undo the case's memory so that the next starts from the frame alone.
        for a in sorted(k.mem):
            if a not in FRAME:
                lines.append(f"d {a:o} 0")
        for i in range(len(k.code) + 1):
            lines.append(f"d {CODE + 2 * i:o} 0")
    lines.append("q")
    return "\n".join(lines) + "\n"


def main():
    text = script()
    ini = HERE / "cases.ini.tmp"
    ini.write_text(text)
    try:
        out = subprocess.run(["pdp11", str(ini)], stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, check=True).stdout
    finally:
        ini.unlink()
    values = []
    for line in out.splitlines():
        if ":\t" in line:
            label, value = line.split(":\t", 1)
            if label.strip().upper() in ("R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC", "PSW") \
                    or all(ch in "01234567" for ch in label.strip()):
                values.append(int(value.split()[0], 8))
    need = sum(9 + len(k.watch) for k in cases)
    if len(values) != need:
        sys.exit(f"SIMH gave {len(values)} values, {need} expected")
    lines = ["# Generated by make-cases.py from SIMH's PDP-11 (11/03); do not edit.",
             "# frame ADDR:WORD ... is loaded before every case. A case line is",
             "# NAME | STEPS | R0..R7 PSW before | memory before | R0..R7 PSW after | memory after",
             "# in hexadecimal; memory after lists the words to compare.",
             "frame " + " ".join(f"{a:04X}:{w:04X}" for a, w in sorted(FRAME.items()))]
    at = 0
    for k in cases:
        regs_after = values[at:at + 9]
        at += 9
        mem_after = values[at:at + len(k.watch)]
        at += len(k.watch)
        before = {a: w for a, w in k.all_mem.items() if a not in FRAME or a in k.mem}
        lines.append(" | ".join([
            k.name, str(STEPS),
            " ".join(f"{w:04X}" for w in k.regs[:7] + [CODE, k.psw]),
            " ".join(f"{a:04X}:{w:04X}" for a, w in sorted(before.items())),
            " ".join(f"{w:04X}" for w in regs_after),
            " ".join(f"{a:04X}:{w:04X}" for a, w in zip(k.watch, mem_after))]))
    (HERE / "cases.txt").write_text("\n".join(lines) + "\n")
    print(f"{len(cases)} cases")


main()
