#!/usr/bin/python3
"""Logs every character the firmware draws, through a breakpoint callback.

    python3 draw-log.py [FOLDER] [TEXT]

The firmware draws each character of the screen with DrawChar (its symbol file, rom.sym, names
it): R0 holds the character, R1 the column and R2 the row. The callback writes one line per
character and returns True, so the run goes on. TEXT (default "hello") is typed once the
machine has started.
"""
import sys

import ravo

folder = sys.argv[1] if len(sys.argv) > 1 else "."
text = sys.argv[2] if len(sys.argv) > 2 else "hello"


def drawn(machine, hit):
    c = machine.reg("r0") & 0x7F
    shown = chr(c) if 32 <= c < 127 else f"\\x{c:02x}"
    print(f"row {machine.reg('r2')} column {machine.reg('r1'):2}  {shown}")
    return True


with ravo.Machine(folder, save=False, time="2024-03-15T13:45:30") as m:
    m.break_at("DrawChar", on_hit=drawn)
    m.type(text)
    m.run(ms=1000 + 100 * len(text) + 500)
