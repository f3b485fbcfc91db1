"""An X display for Tk: a private Xvfb for the block, whatever DISPLAY says,
or the display that PHOMAT_TEST_DISPLAY names on purpose.

A private server keeps the tests' windows off the user's screen and away
from other runs (their focus, their windows). Shared by the package's tests,
the tkinter client test and bench/show_array.py.
"""
import contextlib
import os
import subprocess
from typing import Iterator

CHOSEN = "PHOMAT_TEST_DISPLAY"


@contextlib.contextmanager
def x_display() -> Iterator[str]:
    """Sets DISPLAY for the block and yields it; the previous DISPLAY (or
    none) is back afterwards. Raises RuntimeError when Xvfb does not start."""
    previous = os.environ.get("DISPLAY")
    chosen = os.environ.get(CHOSEN)
    server = None
    try:
        if chosen:
            os.environ["DISPLAY"] = chosen
        else:
            server, number = _start_xvfb()
            os.environ["DISPLAY"] = ":" + number
        yield os.environ["DISPLAY"]
    finally:
        if previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = previous
        if server is not None:
            server.kill()
            server.wait()


def _start_xvfb():
    """A new Xvfb on a free display number of its own choosing (-displayfd)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        number = ready.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start")
    return server, number
