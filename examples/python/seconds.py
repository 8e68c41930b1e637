#!/usr/bin/python3
"""Finds where the firmware keeps the seconds, by narrowing memory searches.

    python3 seconds.py [FOLDER]

FOLDER is a run folder (rom.bin, the firmware; default: the working directory). The machine
runs with its files left as they are. A copy of RAM is taken; then, a second of machine time at
a time, only the bytes that stayed the same within the second and went up across its end are
kept, until few are left: the ones that count the seconds.
"""
import sys

import ravo

folder = sys.argv[1] if len(sys.argv) > 1 else "."
with ravo.Machine(folder, save=False, time="2024-03-15T13:45:30") as m:
    m.run(ms=1500)                       # past the start-up, half-way into a second
    m.console("snap")
    for round in range(1, 9):
        m.run(ms=300)                    # no second passes: the count stays
        m.console("keep unchanged")
        m.run(ms=700)                    # the next second has begun: the count went up
        kept = m.console("keep increased")
        print(f"round {round}: {kept.strip()}")
        if int(kept.split()[1]) <= 3:
            break
    # What is left, with the bytes it holds now: the count, and the copies of it that the
    # clock's handler leaves on the stack.
    print(m.console("kept"), end="")
