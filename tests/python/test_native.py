"""The native library: to_array, the interpreter's thread only, what it
exports, and interrupts at any moment that leak nothing."""
import gc
import os
import pathlib
import random
import subprocess
import sys
import threading

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
import phomat  # noqa: E402
from phomat import _native  # noqa: E402
from photo_pixels import put_rgba, rgba  # noqa: E402


def test_to_array_gives_every_pixel_with_its_alpha(photo):
    data = random.Random("to_array").randbytes(13 * 7 * 4)
    source = photo()
    put_rgba(source, 13, 7, data)
    pixels = phomat.to_array(source)
    assert pixels.shape == (7, 13, 4) and pixels.dtype == np.uint8 and pixels.flags.c_contiguous
    assert (13, 7, pixels.tobytes()) == rgba(source)
    assert len(set(pixels[..., 3].ravel())) > 50, "the fixture should hold many alpha values"


def test_to_array_of_names_empty_photos_and_unknown_ones(root, photo, other_root):
    target = photo(3, 2)
    target.put("{#102030 #405060 #708090} {#a0b0c0 #d0e0f0 #000000}", to=(0, 0))
    assert phomat.to_array(target.name, master=root)[1, 1].tolist() == [0xd0, 0xe0, 0xf0, 255]
    assert phomat.to_array(photo()).shape == (0, 0, 4)
    with pytest.raises(ValueError, match=f"^there is no photo named '{target.name}' in this Tk interpreter$"):
        phomat.to_array(target.name, master=other_root)


def in_a_thread(call):
    """The exception that call raises in another thread."""
    raised = []

    def run():
        try:
            call()
        except BaseException as error:  # noqa: B902 - handed back to the test
            raised.append(error)

    # Photos of earlier tests that the collector frees in the worker would
    # ask Tk from there (tkinter's own complaint, not the package's).
    gc.collect()
    gc.disable()
    try:
        thread = threading.Thread(target=run, name="worker")
        thread.start()
        thread.join(30)
    finally:
        gc.enable()
    assert not thread.is_alive()
    return raised[0] if raised else None


def test_calls_from_another_thread_raise_and_change_nothing(photo):
    target = photo(20, 10)
    values = np.arange(200, dtype=np.int16).reshape(10, 20)
    view = phomat.View(target, values, level=100, window=200)
    before = phomat.to_array(target)
    for call in (lambda: phomat.show_array(target, values[::-1]),
                 lambda: phomat.to_array(target),
                 lambda: view.update(level=0),
                 lambda: phomat.View(target, values.T)):
        error = in_a_thread(call)
        assert isinstance(error, RuntimeError), error
        assert str(error).startswith("phomat was called from thread 'worker', but a Tk interpreter may only be "
                                     "used from the thread that created it")
    assert (phomat.to_array(target) == before).all()
    assert view.level == 100
    # From its own thread all goes on.
    view.update(level=0)
    assert not (phomat.to_array(target) == before).all()


def test_the_library_exports_exactly_the_functions_the_package_declares():
    listing = subprocess.run(["nm", "-D", "--defined-only", _native.LIBRARY], capture_output=True, text=True,
                             check=True).stdout
    functions = sorted(line.split()[2] for line in listing.splitlines() if line.split()[1] in "TtWwi")
    assert functions == sorted(_native.FUNCTIONS)
    header = (pathlib.Path(__file__).resolve().parents[2] / "src" / "python" / "python_api.h").read_text()
    assert sorted(set(__import__("re").findall(r"PHOMAT_PY_API int (phomat_py_\w+)\(", header))) == functions


def test_no_tcl_command_comes_with_the_arrays(other_root):
    # The native library is no Tcl package: an interpreter that shows
    # arrays gains no command and loads nothing.
    tk = other_root.tk
    photo = tkinter.PhotoImage(master=other_root, width=4, height=4)
    commands = set(tk.splitlist(tk.call("info", "commands")))
    phomat.show_array(photo, np.zeros((2, 2), np.int16))
    phomat.View(photo, np.zeros((2, 2), np.float32)).update(scale=2)
    phomat.to_array(photo)
    assert set(tk.splitlist(tk.call("info", "commands"))) == commands
    assert str(tk.call("package", "provide", "phomat")) == ""


# Interrupted at random moments thousands of times, the calls must leave
# no descriptor, mapping, file or memory behind, and the view must go on.
STORM = r"""
import ctypes, gc, os, random, signal, sys, tempfile, tkinter
import numpy as np
import phomat

calls = int(sys.argv[1])


class Interrupted(Exception):
    pass


def interrupt(signum, frame):
    raise Interrupted


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


libc = ctypes.CDLL(None)
libc.mallinfo2.restype = MallInfo2


def heap():
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def held():
    # Descriptors, and mappings of shared or anonymous memory files.
    with open("/proc/self/maps") as maps:
        shared = sorted(line.split()[-1] for line in maps if "/dev/shm/" in line or "memfd:" in line)
    return sorted(os.listdir("/proc/self/fd")), shared


root = tkinter.Tk()
root.withdraw()
photo = tkinter.PhotoImage(width=96, height=64)
rng = np.random.default_rng(1)
arrays = [rng.integers(-1000, 1000, (60, 80)).astype(np.int16), rng.random((60, 80)).astype(np.float32) * 900,
          rng.integers(0, 255, (30, 40, 3)).astype(np.uint8), rng.integers(-9, 9, (120, 7)).astype(np.int64)]
view = phomat.View(photo, arrays[0], interpolation="linear")
choice = random.Random(2)


def one(i):
    kind = i % 5
    if kind == 0:
        phomat.show_array(photo, arrays[i % 4], None if i % 4 == 2 else choice.randint(-50, 50),
                          None if i % 4 == 2 else 400)
    elif kind == 1:
        view.update(level=choice.randint(-100, 100), pan=(choice.randint(-4, 4) / 2, 0.0))
    elif kind == 2:
        phomat.to_array(photo)
    elif kind == 3:
        view.update(array=arrays[choice.choice((0, 1, 3))], scale=choice.choice((0.4, 1.0, 2.0, "fit")),
                    angle=choice.choice((0, 90, 30)), level=None, window=None)
    else:
        view.update(interpolation=choice.choice((None, "point", "cubic-a")), window=choice.randint(50, 900))


signal.signal(signal.SIGALRM, interrupt)
for i in range(300):  # caches and allocator pools warm, before the count
    one(i)
gc.collect()
heap_before, held_before = heap(), held()
interrupted = 0
for i in range(calls):
    try:
        try:
            signal.setitimer(signal.ITIMER_REAL, choice.uniform(1e-6, 2e-4))
            one(i)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
    except Interrupted:
        interrupted += 1
signal.signal(signal.SIGALRM, signal.SIG_DFL)
gc.collect()
growth = heap() - heap_before
# The view goes on from the settings it kept: what a new view draws.
view.update()
fresh = tkinter.PhotoImage(width=96, height=64)
kept = view._shown.settings  # what the caller chose, None where the view chooses
settings = dict(level=kept.level, window=kept.window, scale=kept.scale, angle=kept.angle, pan=kept.pan,
                mirror=kept.mirror, interpolation=kept.interpolation)
phomat.View(fresh, view.array, **settings)
same = bool((phomat.to_array(photo) == phomat.to_array(fresh)).all())
print(repr((interrupted, growth, held() == held_before, os.listdir(tempfile.gettempdir()), same)))
"""


def test_interrupts_at_random_moments_leave_nothing_behind(tmp_path, display):
    private = tmp_path / "tmp"
    private.mkdir()
    env = dict(os.environ, TMPDIR=str(private))
    done = subprocess.run([sys.executable, "-c", STORM, "6000"], env=env, capture_output=True, text=True,
                          timeout=600)
    assert done.returncode == 0, done.stderr
    interrupted, growth, same_held, temporary, same = eval(done.stdout.strip().splitlines()[-1])  # noqa: S307
    assert interrupted > 1500, "thousands of calls should have been interrupted somewhere"
    assert interrupted < 6000, "some calls should have run to their end"
    assert same_held, "a descriptor or a memory file mapping was left open"
    assert temporary == []
    # A leak of one array or one photo buffer per interrupt would be
    # megabytes; allocator pools move by some kilobytes.
    assert growth < 256 * 1024, f"the heap grew by {growth} bytes"
    assert same, "the view should draw what a new view of its settings draws"
