#!/usr/bin/python3
"""Finds where the firmware keeps the seconds, by narrowing memory searches.

    python3 seconds.py [FOLDER]

FOLDER is a run folder (rom.bin, the firmware; default: the working directory). The machine
runs with its files left as they are. A copy of RAM is taken; then, a second of machine time at
a time, only the bytes that went up are kept, and between the seconds only those that stayed
the same, until few are left: the ones that count the seconds.
"""
import sys

import ravo

folder = sys.argv[1] if len(sys.argv) > 1 else "."
with ravo.Machine(folder, save=False, time="2024-03-15T13:45:30") as m:
    m.run(ms=1500)                       # past the start-up, half-way into a second
    m.console("snap")
    for round in range(1, 9):
        m.run(ms=1000)                   # a second passes: the count went up
        kept = m.console("keep increased")
        m.run(ms=300)                    # no second passes: the count stays
        kept = m.console("keep unchanged")
        print(f"round {round}: {kept.strip()}")
        if int(kept.split()[1]) <= 2:
            break
    print(m.console("kept"), end="")
