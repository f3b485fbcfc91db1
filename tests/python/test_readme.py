"""The README's tkinter example runs: a right-button drag changes the window."""
import json
import pathlib
import re
import subprocess
import sys

import pytest

pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"

# Runs the example with mainloop replaced by a drag from (100, 100) to
# (150, 120) with button 3 held, then compares the photo with raw2image of
# the same file at the window the status line reports.
DRIVER = r"""
import json, runpy, sys, tkinter
example, raw = sys.argv[1:3]
result = {}

def drag_instead_of_mainloop(self, n=0):
    self.update()
    picture, status = [w for w in self.winfo_children() if isinstance(w, tkinter.Label)]
    photo = picture.cget("image")
    result["before"] = status["text"]
    picture.event_generate("<ButtonPress-3>", x=100, y=100)
    picture.event_generate("<B3-Motion>", x=150, y=120, state=0x400)
    self.update()
    result["after"] = status["text"]
    level, window = (int(v) for v in status["text"].split()[1::2])
    expected = tkinter.PhotoImage(width=512, height=512)
    self.tk.call("::phomat::raw2image", expected, "-file", raw, "-width", 512, "-height", 512,
                 "-pformat", "i16", "-wl", level, "-ww", window)
    result["same"] = self.tk.call(photo, "data") == self.tk.call(expected, "data")

tkinter.Misc.mainloop = drag_instead_of_mainloop
sys.argv = [example, raw]
runpy.run_path(example, run_name="__main__")
print(json.dumps(result))
"""


def test_the_readme_example_sets_the_window_by_dragging(tmp_path, display):
    import numpy as np

    text = README.read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    example = [b for b in blocks if "show_array" in b and "<B3-Motion>" in b]
    assert len(example) == 1, "the README should hold one tkinter example with a right-button drag"
    (tmp_path / "ct_window.py").write_text(example[0])
    y, x = np.mgrid[0:512, 0:512]
    (x * 4 - 1000 + y).astype("<i2").tofile(tmp_path / "slice.raw")
    done = subprocess.run([sys.executable, "-c", DRIVER, str(tmp_path / "ct_window.py"), str(tmp_path / "slice.raw")],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout.splitlines()[-1])
    assert result == {"before": "level 40  window 400", "after": "level 80  window 600", "same": True}
