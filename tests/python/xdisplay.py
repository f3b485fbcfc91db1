"""An X display for Tk: the one in DISPLAY, or a private Xvfb for the block.

Shared by the package's tests, the tkinter client test and
bench/show_array.py.
"""
import contextlib
import os
import subprocess
from typing import Iterator


@contextlib.contextmanager
def x_display() -> Iterator[str]:
    """Yields the display name; starts Xvfb, and stops it afterwards, only
    when no DISPLAY is set. Raises RuntimeError when Xvfb does not start."""
    if os.environ.get("DISPLAY"):
        yield os.environ["DISPLAY"]
        return
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        number = ready.readline().strip()
    try:
        if not number:
            raise RuntimeError("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number
        try:
            yield os.environ["DISPLAY"]
        finally:
            del os.environ["DISPLAY"]
    finally:
        server.kill()
        server.wait()
