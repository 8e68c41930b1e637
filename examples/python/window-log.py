"""A script for the emulator's window: logs the characters the firmware draws as a word is typed.

    ravo --script examples/python/window-log.py FOLDER

(or the menu's "Run script..."). Inside the window the script's `machine` is the window's own
machine; what it prints goes to the debug window's console. DrawChar (named by the folder's
rom.sym) draws one character: R0 holds it, R1 the column and R2 the row.
"""


def drawn(m, hit):
    c = m.reg("r0") & 0x7F
    shown = chr(c) if 32 <= c < 127 else f"\\x{c:02x}"
    print(f"row {m.reg('r2')} column {m.reg('r1'):2}  {shown}")
    return True


machine.break_at("DrawChar", on_hit=drawn)
machine.type("hello")
start = machine.now
machine.run(ms=2000)
machine.clear_stops()
print(f"typed in {machine.now - start} ms of machine time;", machine.console("regs").strip())
