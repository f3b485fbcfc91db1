"""The type hints hold for the package and catch a wrong word in a caller."""
import importlib.util
import os
import subprocess
import sys

import pytest

import phomat

CALLER = """
import tkinter
import phomat
photo = tkinter.PhotoImage()
phomat.transform(photo, "view", scale="fit", angle=30, pan=(2, -1), mirror="hv", interpolation="cubic-b")
phomat.raw2image(photo, "slice.raw", 512, 512, pformat="i16", level=40, window=400)
phomat.show_array(photo, [[0]], level=40)
phomat.transform(photo, photo, interpolation="Linear")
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
    use = subprocess.run(mypy + [str(caller)], env=env, capture_output=True, text=True)
    # Only the last call is wrong: "Linear" is no interpolation name.
    errors = [line for line in use.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and "caller.py:8:" in errors[0] and "Linear" in errors[0], use.stdout
