"""The type hints hold for the package and catch a wrong word in a caller."""
import importlib.util
import os
import pathlib
import re
import subprocess
import sys

import pytest

import phomat

PYPROJECT = pathlib.Path(__file__).resolve().parents[2] / "pyproject.toml"

CALLER = """
from typing import Optional, Tuple
import tkinter
import phomat
photo = tkinter.PhotoImage()
phomat.transform(photo, "view", scale="fit", angle=30, pan=(2, -1), mirror="hv", interpolation="cubic-b")
phomat.raw2image(photo, "slice.raw", 512, 512, pformat="i16", level=40, window=400)
phomat.show_array(photo, [[0]], level=40)
view = phomat.View(photo, [[0]], level=40.5, window=400, scale=2.0, angle=90, pan=(0.5, 0), mirror="h")
view.update(level=20, scale="fit", interpolation="cubic-a")
where: Optional[Tuple[float, float]] = view.source_at(3, 4)
zoom: float = view.scale
pixels = phomat.to_array(photo)
phomat.transform(photo, photo, interpolation="Linear")
phomat.View(photo, [[0]], mirror="x")
view.update(zoom=2)
"""


def test_the_package_type_checks_strictly(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is missing (Debian: apt-get install python3-mypy)")
    tree = os.path.dirname(os.path.dirname(phomat.__file__))
    assert os.path.isfile(os.path.join(tree, "phomat", "py.typed"))
    caller = tmp_path / "caller.py"
    caller.write_text(CALLER)
    env = dict(os.environ, MYPYPATH=tree)
    mypy = [sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache")]
    package = subprocess.run(mypy + ["--strict", "-p", "phomat"], env=env, cwd=tree, capture_output=True, text=True)
    assert package.returncode == 0, package.stdout
    # requires-python holds: the package checks against the oldest Python it names.
    oldest = re.search(r'^requires-python = ">=(3\.\d+)"$', PYPROJECT.read_text(), re.M).group(1)
    old = subprocess.run(mypy + ["--strict", "--python-version", oldest, "-p", "phomat"], env=env, cwd=tree,
                         capture_output=True, text=True)
    assert old.returncode == 0, old.stdout
    use = subprocess.run(mypy + [str(caller)], env=env, capture_output=True, text=True)
    # Only the last three calls are wrong: "Linear" is no interpolation
    # name, "x" no mirror, zoom no setting of a view.
    errors = [line for line in use.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 3, use.stdout
    assert "caller.py:14:" in errors[0] and "Linear" in errors[0], use.stdout
    assert "caller.py:15:" in errors[1] and "'x'" in errors[1], use.stdout
    assert "caller.py:16:" in errors[2] and '"zoom"' in errors[2], use.stdout
