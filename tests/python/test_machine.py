"""ravo.Machine held to ravo-run: the same folder, options and inputs give the same outputs."""
import os

import pytest

import ravo
from conftest import ROM_DIR, SOURCE_DIR, TIME


def lines_of(stdout, prefix):
    return [l for l in stdout.splitlines() if l.startswith(prefix)]


def test_screen_registers_and_picture_as_ravo_run(folder, ravo_run, tmp_path):
    png = tmp_path / "ravo-run.png"
    status, out, err = ravo_run("--no-save", "--time", TIME, "--ms", "1500", "--lcd-text",
                                "--regs", "--lcd-png", str(png))
    assert (status, err) == (0, "")
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        assert m.run(ms=1500) is None
        text = m.lcd_text()
        assert lines_of(out, "R0=")[0] + "\n" + text == out
        regs = m.regs()
        expect = dict(f.split("=") for f in lines_of(out, "R0=")[0].split())
        for name in ("R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC", "PSW"):
            assert regs[name.lower()] == int(expect[name], 16), name
        assert (regs["r6"], regs["r7"]) == (regs["sp"], regs["pc"])
        # The dots are the text's, '#' dark.
        dots = m.lcd_pixels()
        assert len(dots) == 64 and all(len(row) == 120 for row in dots)
        assert "".join("".join("#" if d else "." for d in row) + "\n" for row in dots) == text
        m.screenshot(str(tmp_path / "module.png"))
    assert (tmp_path / "module.png").read_bytes() == png.read_bytes()


@pytest.mark.parametrize("ms, steps", [(None, 5000), (900, 100000), (900, 3000)])
def test_steps_and_budget_as_ravo_run(folder, ravo_run, ms, steps):
    args = ["--no-save", "--time", TIME, "--regs"]
    if ms is not None:
        args += ["--ms", str(ms)]
    args += ["--steps", str(steps)]
    status, out, _ = ravo_run(*args)
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=ms, steps=steps)
        r = m.regs()
    assert out == ravo_run_regs_line(r) + "\n"


def ravo_run_regs_line(r):
    names = [("R0", "r0"), ("R1", "r1"), ("R2", "r2"), ("R3", "r3"), ("R4", "r4"), ("R5", "r5"),
             ("SP", "sp"), ("PC", "pc"), ("PSW", "psw")]
    return " ".join(f"{n}={r[k]:04X}" for n, k in names)


# Typed keys have --type's delay, hold and gap, and a later type() queues behind earlier keys;
# cutting the run in pieces changes nothing.
@pytest.mark.parametrize("pieces", [[0, 4000], [700, 1000, 1, 2299], [1000, 1000, 2000]])
def test_typing_as_ravo_run(folder, ravo_run, pieces):
    status, out, err = ravo_run("--no-save", "--time", TIME, "--ms", "4000", "--type", "ab1",
                                "--key", "left", "--type", "Z\\n", "--lcd-text")
    assert (status, err) == (0, "")
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.type("ab1")
        m.key("left")
        m.run(ms=pieces[0])
        m.type("Z\\n")
        for ms in pieces[1:]:
            m.run(ms=ms)
        assert m.now == 4000
        assert m.lcd_text() == out


def test_save_false_writes_nothing_and_save_writes_what_ravo_run_does(folder, ravo_run):
    before = sorted(os.listdir(folder))
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=1200)
    assert sorted(os.listdir(folder)) == before
    ravo_run("--time", TIME, "--ms", "1200")
    with ravo.Machine(str(folder), time=TIME) as m:
        m.run(ms=1200)
    assert sorted(os.listdir(folder)) == sorted(os.listdir(ravo_run.folder))
    assert (folder / "rtc.bin").read_bytes() == (ravo_run.folder / "rtc.bin").read_bytes()


def test_states_as_ravo_run_and_back(folder, ravo_run, tmp_path):
    ravo_run("--no-save", "--time", TIME, "--ms", "1300", "--save-state", str(tmp_path / "a.state"))
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=1300)
        m.save_state(str(tmp_path / "b.state"))
        assert (tmp_path / "a.state").read_bytes() == (tmp_path / "b.state").read_bytes()
        screen, regs = m.lcd_text(), m.regs()
        m.run(ms=2000)
        assert m.regs() != regs
        m.load_state(str(tmp_path / "a.state"))
        assert (m.lcd_text(), m.regs()) == (screen, regs)
        # back(): the machine as it was steps ago.
        m.run(steps=50)
        m.back(50)
        assert m.regs() == regs
        m.step()
        m.back()
        assert m.regs() == regs


def test_back_as_ravo_run(folder, ravo_run):
    _, out, _ = ravo_run("--no-save", "--time", TIME, "--ms", "1100", "--back", "777", "--regs")
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=1100)
        m.back(777)
        assert ravo_run_regs_line(m.regs()) + "\n" == out


def test_registers_and_memory_change(folder):
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=500)
        m.set_reg("R3", 0x1234)
        m.set_reg("sp", 0x3FF1)  # SP stays even
        assert (m.reg("r3"), m.reg("SP")) == (0x1234, 0x3FF0)
        m.write(0x1000, b"\x01\x02\x03")
        assert m.read(0x0FFF, 5)[1:4] == b"\x01\x02\x03"
        for bad in ("r8", "pcx", ""):
            with pytest.raises(ravo.Error, match="not a register"):
                m.reg(bad)
        with pytest.raises(ravo.Error, match="not an address or a known name"):
            m.read("NoSuchName", 1)
        with pytest.raises(ValueError):
            m.read(0xFFFF, 2)


def test_breakpoints_by_name_with_callbacks(folder, ravo_run):
    _, out, _ = ravo_run("--no-save", "--time", TIME, "--ms", "3000", "--type", "hi",
                         "--break", "PutChar")
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.type("hi")
        m.break_at("PutChar")
        stop = m.run(ms=3000)
        assert "stopped: " + stop + "\n" == out
        assert stop.startswith("breakpoint ") and stop.endswith("(PutChar)")
        pc = int(stop.split()[1], 16)
        assert m.reg("pc") == pc and m.read("PutChar", 4) == m.read(pc, 4)

    # True goes on; the callable sees the machine as the hit left it.
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        seen = []

        def on_hit(machine, hit):
            assert machine is m and hit["kind"] == "breakpoint"
            seen.append(chr(machine.reg("r0")))
            return True

        m.type("hello")
        m.break_at("PutChar", on_hit=on_hit)
        assert m.run(ms=4000) is None
        assert "".join(seen) == "HELLO"  # the firmware keeps letters in upper case
        # Anything else stops, the hit's text returned; a condition and a count as the console's.
        m.clear_stops()
        m.type("abcab")
        m.break_at("PutChar", on_hit=lambda machine, hit: None, cond="r0 == 42", count=2)
        stop = m.run(ms=4000)
        assert stop is not None and "PutChar" in stop
        assert chr(m.reg("r0")) == "B"
        # At the second "B": the first was let through by the count; the line holds what the
        # first run typed, then "ABCA".
        assert "48 45 4C 4C 4F 41 42 43 41" in m.console("mem Line 9")


def test_callback_errors_end_the_run(folder):
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        def boom(machine, hit):
            raise KeyError("from the callback")

        m.type("x")
        m.break_at("PutChar", on_hit=boom)
        with pytest.raises(KeyError, match="from the callback"):
            m.run(ms=3000)
        assert chr(m.reg("r0")) == "X"


def test_watchpoints(folder, ravo_run):
    _, out, _ = ravo_run("--no-save", "--time", TIME, "--ms", "2500", "--watch", "0660")
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.watch("0660")
        stop = m.run(ms=2500)
        assert "stopped: " + stop + "\n" == out
        hits = []

        def on_hit(machine, hit):
            hits.append((hit["access"], hit["address"], hit["new"]))
            return True

        m.watch("0660", on_hit=on_hit)
        assert m.run(ms=3000) is None
        assert [h[:2] for h in hits] == [("write", 0x660)] * 3
        assert [h[2] for h in hits] == sorted(h[2] for h in hits)
        with pytest.raises(ravo.Error, match="--watch needs ADDR"):
            m.watch("0660:x")


def test_console_output_without_the_echo(folder, ravo_run, tmp_path):
    commands = tmp_path / "commands.txt"
    commands.write_text("regs\nmem 0660 4\ndis PutChar 2\n")
    _, out, _ = ravo_run("--no-save", "--time", TIME, "--ms", "1500", "--commands", str(commands))
    with ravo.Machine(str(folder), save=False, time=TIME) as m:
        m.run(ms=1500)
        said = "".join(m.console(line) for line in commands.read_text().splitlines())
    assert said == "".join(l + "\n" for l in out.splitlines() if not l.startswith("> "))


def test_errors_say_what_ravo_run_says(folder, ravo_run, tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    _, _, err = ravo_run("--ms", "10", folder=empty)
    with pytest.raises(ravo.Error) as e:
        ravo.Machine(str(empty))
    assert "ravo-run: " + str(e.value) + "\n" == err
    assert os.listdir(empty) == []

    bad = tmp_path / "bad.state"
    bad.write_bytes(b"not a state")
    _, _, err = ravo_run("--load-state", str(bad))
    with ravo.Machine(str(folder), save=False) as m:
        with pytest.raises(ravo.Error) as e:
            m.load_state(str(bad))
        assert "ravo-run: " + str(e.value) + "\n" == err
        with pytest.raises(ravo.Error, match='--key does not know the key "f10"'):
            m.key("f10")
        with pytest.raises(ravo.Error, match='--type: no key types "~"'):
            m.type("~")
        with pytest.raises(ravo.Error, match="reaches beyond the kept past"):
            m.back(10**9)
        # One machine per process.
        with pytest.raises(ravo.Error, match="one machine per process"):
            ravo.Machine(str(folder))
    with pytest.raises(ravo.Error, match="--time needs a date and time"):
        ravo.Machine(str(folder), time="2024-02-30T00:00:00")
    m = ravo.Machine(str(folder), save=False)
    m.close()
    m.close()
    assert m.closed
    with pytest.raises(ravo.Error, match="closed"):
        m.regs()


EXAMPLES = SOURCE_DIR / "examples"


def test_assemble_as_ravo_asm_and_disassemble_back():
    source = (EXAMPLES / "hello.s").read_text()
    image = ravo.assemble(source, name=str(EXAMPLES / "hello.s"))
    built = (ROM_DIR.parent / "examples" / "hello.bin").read_bytes()
    # The build's image covers 8000..FEFF; the module's runs from the lowest byte to the highest.
    assert built[: len(image)] == image and set(built[len(image):]) <= {0xFF}
    text = ravo.disassemble(image, 0x8000)
    assert ravo.assemble(text) == image


@pytest.mark.parametrize("source, org, line, column", [
    ("  mov r0,r1\n  bogus r2\n", None, 2, 3),
    ("  mov r0,r1\n  bogus r2\n", 0x8000, 2, 3),
    ("x:\nx:\n", None, 2, 1),
])
def test_assembler_errors_have_line_and_column(source, org, line, column):
    with pytest.raises(ravo.AsmError) as e:
        ravo.assemble(source, org=org)
    assert (e.value.line, e.value.column) == (line, column)
    assert f":{line}:{column}: " in str(e.value)


def test_org_places_the_bytes():
    assert ravo.assemble("  nop\n", org=0x8000) == ravo.assemble(".org 8000\n  nop\n")
    text = ravo.disassemble(ravo.assemble("  nop\n", org=0x8000), 0x8000)
    assert ".org 8000" in text and ravo.assemble(text) == b"\xa0\x00"
