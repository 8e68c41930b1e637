"""A program tested the way everything else is: pytest, with the ravo module.

    python3 -m pytest examples/python/test_hello.py

assembles ../hello.s into the ROM of a fresh run folder, runs the machine for a second and a
half and compares what the LCD shows with hello-screen.txt ('#' a dark dot, '.' a light one).
A program changed to draw something else fails, with the two screens side by side.
"""
from pathlib import Path

import ravo

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent / "hello.s"


def test_hello_draws_its_greeting(tmp_path):
    image = ravo.assemble(SOURCE.read_text(), name=str(SOURCE))
    (tmp_path / "rom.bin").write_bytes(image)
    with ravo.Machine(str(tmp_path), save=False) as m:
        assert m.run(ms=1500) is None
        screen = m.lcd_text()
    expected = (HERE / "hello-screen.txt").read_text()
    assert screen.splitlines() == expected.splitlines()
