"""The tests' display: a private Xvfb whatever DISPLAY says, unless
PHOMAT_TEST_DISPLAY names one."""
import os
import subprocess
import sys

import pytest

from xdisplay import CHOSEN, x_display

pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")

# Tk's view of the display it opened.
SCREEN = "import tkinter; root = tkinter.Tk(); print(root.winfo_screen())"


def screen_on(display):
    done = subprocess.run([sys.executable, "-c", SCREEN], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def test_a_private_server_whatever_display_says(monkeypatch):
    # A DISPLAY that names no server, as a desktop's names one: not used.
    monkeypatch.setenv("DISPLAY", ":31999")
    monkeypatch.delenv(CHOSEN, raising=False)
    with x_display() as first, x_display() as second:
        assert first != ":31999" and second not in (":31999", first)
        assert os.environ["DISPLAY"] == second
        assert screen_on(first).startswith(first) and screen_on(second).startswith(second)
    assert os.environ["DISPLAY"] == ":31999"


def test_phomat_test_display_names_the_display_on_purpose(monkeypatch, display):
    monkeypatch.setenv(CHOSEN, display)
    monkeypatch.delenv("DISPLAY", raising=False)
    with x_display() as chosen:
        assert chosen == display == os.environ["DISPLAY"]
    assert "DISPLAY" not in os.environ
