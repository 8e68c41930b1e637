"""Run folders for the module's tests, and ravo-run beside them to hold the module to.

The build's test (CTest "python") sets RAVO_ROM_DIR (the firmware's rom.bin and rom.sym) and
RAVO_RUN_EXE (the same build's ravo-run).
"""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROM_DIR = Path(os.environ.get("RAVO_ROM_DIR", "build/release/firmware"))
RAVO_RUN = os.environ.get("RAVO_RUN_EXE", "build/release/ravo-run")
SOURCE_DIR = Path(__file__).resolve().parents[2]
TIME = "2024-03-15T13:45:30"


def lay_out(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for name in ("rom.bin", "rom.sym"):
        shutil.copy(ROM_DIR / name, folder / name)
    return folder


@pytest.fixture
def folder(tmp_path):
    """A run folder with the firmware and its names."""
    return lay_out(tmp_path / "run")


@pytest.fixture
def ravo_run(tmp_path):
    """ravo-run in a run folder of its own: returns (status, stdout, stderr)."""
    own = lay_out(tmp_path / "ravo-run")

    def run(*args, folder=own):
        p = subprocess.run([RAVO_RUN, *args], cwd=folder, capture_output=True, text=True)
        return p.returncode, p.stdout, p.stderr

    run.folder = own
    return run
