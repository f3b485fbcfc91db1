"""Installing the Python package: pip from the repository into a fresh venv,
and cmake --install into a scratch prefix. Both run the installed copy in a
new interpreter, away from the source tree and the staged build."""
import importlib.util
import filecmp
import os
import pathlib
import re
import shutil
import subprocess

import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
# What the installed copy must do: load into Tk, show an array, view it,
# read it back.
USE_IT = r"""
import os, sys, tkinter
import phomat
from phomat import _native
assert phomat.__file__.startswith(sys.argv[1]), phomat.__file__
assert _native.LIBRARY.startswith(sys.argv[1]), _native.LIBRARY
assert os.path.isfile(os.path.join(os.path.dirname(phomat.__file__), "py.typed"))
root = tkinter.Tk()
photo = tkinter.PhotoImage(width=2, height=1)
phomat.show_array(photo, [[-200, 300]], level=40, window=400)
shown = phomat.to_array(photo)[0, :, 0].tolist()
phomat.View(photo, [[-200, 300]], level=40, window=400, mirror="h")
print(phomat.load(root), root.tk.call("info", "loaded", ""), shown, phomat.to_array(photo)[0, :, 0].tolist())
"""


def clean_environment(**extra):
    """The environment without the build's PYTHONPATH and preloads."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_PRELOAD")}
    env.update(extra)
    return env


def check_use(python, installed, env):
    done = subprocess.run([str(python), "-c", USE_IT, str(installed)], env=env, cwd="/",
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("0.1 "), done.stdout
    assert str(installed) in done.stdout, "the installed library should be the one loaded"
    assert done.stdout.rstrip().endswith("[0, 255] [255, 0]"), done.stdout


def test_pip_install_into_a_venv(tmp_path, display):
    for module, package in [("venv", "python3-venv"), ("ensurepip", "python3-venv"), ("pip", "python3-pip"),
                            ("setuptools", "python3-setuptools"), ("wheel", "python3-wheel")]:
        if importlib.util.find_spec(module) is None:  # found, not imported: setuptools replaces distutils
            pytest.skip(f"{module} is missing (Debian: apt-get install {package})")
    # A copy of the repository as a user would have it: no build directories.
    source = tmp_path / "source"
    shutil.copytree(REPOSITORY, source, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build*", "__pycache__", ".pytest_cache"))
    licence = source / "LICENSE"
    if not licence.exists():
        # The licence text lives at the root of the project; a stand-in
        # shows that the wheel takes whatever file is there.
        licence.write_text("BSD 3-Clause License (stand-in of the test)\n")
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = clean_environment()
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index",
                           str(source)], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    site = pathlib.Path(subprocess.run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                                       env=env, capture_output=True, text=True, check=True).stdout.strip())
    assert (site / "phomat" / "tcl" / "libphomat.so").is_file()
    assert (site / "phomat" / "tcl" / "pkgIndex.tcl").is_file()
    assert (site / "phomat" / "libphomat_python.so").is_file()
    # A platform wheel: the libraries are native code.
    info = next(site.glob("phomat-*.dist-info"))
    assert re.search(r"^Root-Is-Purelib: false$", (info / "WHEEL").read_text(), re.M)
    assert re.search(r"^Tag: py3-none-linux_\w+$", (info / "WHEEL").read_text(), re.M)
    # The licence by its SPDX identifier, with its text, and a summary
    # that pip shows.
    assert (info / "LICENSE").read_text() == licence.read_text()
    shown = subprocess.run([str(python), "-m", "pip", "show", "phomat"], env=env, capture_output=True, text=True,
                           check=True).stdout
    assert re.search(r"^License: BSD-3-Clause$", shown, re.M), shown
    assert re.search(r"^Summary: numpy arrays in tkinter photos", shown, re.M), shown
    check_use(python, site, env)


def cache_entry(build, name):
    found = re.search(rf"^{name}:\w+=(.*)$", (build / "CMakeCache.txt").read_text(), re.M)
    assert found, f"{name} is not in the CMake cache"
    return found.group(1)


def test_cmake_install_puts_the_package_into_the_site_directory(tmp_path, display):
    build = pathlib.Path(os.environ.get("PHOMAT_BUILD_DIR", REPOSITORY / "build"))
    if not (build / "CMakeCache.txt").is_file():
        pytest.fail(f"no CMake build in {build}: set PHOMAT_BUILD_DIR")
    directory = cache_entry(build, "PHOMAT_INSTALL_PYTHONDIR")
    # By default the directory is the interpreter's site directory, relative
    # to the prefix so that --prefix moves it.
    if not os.path.isabs(directory):
        prefix = cache_entry(build, "CMAKE_INSTALL_PREFIX")
        python = cache_entry(build, "PHOMAT_PYTHON3")
        purelib = subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                                 capture_output=True, text=True, check=True).stdout.strip()
        assert os.path.join(prefix, directory) == purelib
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], env=clean_environment(),
                   check=True, stdout=subprocess.DEVNULL)
    installed = prefix / directory if not os.path.isabs(directory) else pathlib.Path(directory)
    library = installed / "phomat" / "tcl" / "libphomat.so"
    # The same libraries as the build's, installed the same way (Debian's
    # CMake installs shared libraries without the execute bits).
    assert filecmp.cmp(library, build / "libphomat.so", shallow=False)
    assert filecmp.cmp(installed / "phomat" / "libphomat_python.so", build / "native" / "libphomat_python.so",
                       shallow=False)
    assert not (installed / "phomat" / "tcl" / "stamp").exists()
    env = clean_environment(PYTHONPATH=str(installed))
    if "LD_PRELOAD" in os.environ:
        env["LD_PRELOAD"] = os.environ["LD_PRELOAD"]  # the sanitizer runtime of that build
    check_use("/usr/bin/python3", installed, env)
