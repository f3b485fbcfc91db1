"""raw2image and transform: the same pixels as the Tcl commands, arguments
checked before any Tcl call, and the commands' errors as PhomatError."""
import math
import os
import pathlib
import random
import re
import struct
import subprocess
import sys
import threading

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
import phomat  # noqa: E402
from photo_pixels import put_rgba, rgba  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "src"
BITMAP = object()  # stands for a tkinter.BitmapImage, made in the test


@pytest.fixture(autouse=True)
def loaded(root):
    phomat.load(root)


def raw_file(tmp_path, name, width, height, pformat="i16"):
    """Seeded random samples: neighbours differ, so a wrong size, window or
    mapping shows. Gray samples lie in -1000 to 1000, where the windows of
    the tests below have their ramps."""
    rng = random.Random(name)
    if pformat == "i16":
        data = struct.pack(f"<{width * height}h", *(rng.randint(-1000, 1000) for _ in range(width * height)))
    else:
        data = rng.randbytes(width * height * 3)
    path = tmp_path / name
    path.write_bytes(data)
    return path


# (pformat, photo size, picture size, keyword arguments and the Tcl words they mean)
RAW2IMAGE_CASES = [
    ("i16", (40, 30), (40, 30), {}, []),
    ("i16", (50, 40), (23, 17), {"level": 40, "window": 400}, ["-wl", 40, "-ww", 400]),
    ("i16", (16, 24), (37, 29), {"level": -600, "window": 1500}, ["-wl", -600, "-ww", 1500]),
    ("rgb", (30, 20), (11, 7), {"level": 40, "window": 400}, ["-wl", 40, "-ww", 400]),
]


@pytest.mark.parametrize("pformat, photo_size, size, keywords, words", RAW2IMAGE_CASES)
def test_raw2image_gives_the_pixels_of_the_command(root, photo, tmp_path, pformat, photo_size,
                                                   size, keywords, words):
    width, height = size
    path = raw_file(tmp_path, f"{pformat}-{width}x{height}.raw", width, height, pformat)
    expected, got = photo(*photo_size), photo(*photo_size)
    root.tk.call("::phomat::raw2image", expected, "-file", str(path), "-width", width, "-height", height,
                 "-pformat", pformat, *words)
    if pformat == "i16" and not keywords:
        phomat.raw2image(got, path, width, height)  # the defaults of the command
    else:
        phomat.raw2image(got, str(path), width, height, pformat, **keywords)
    assert rgba(got) == rgba(expected)
    if "window" in keywords:
        assert len(set(rgba(got)[2])) > 20, "the fixture should give many distinct bytes"


@pytest.fixture
def source(photo):
    """25 x 21 seeded random pixels, alpha included (0, 255 and between):
    every channel of a resampled pixel shows where it came from."""
    data = random.Random("source").randbytes(25 * 21 * 4)
    source = photo(25, 21)
    put_rgba(source, 25, 21, data)
    assert rgba(source) == (25, 21, data)
    return source


# (keyword arguments, the Tcl words they mean, destination size; None: empty)
TRANSFORM_CASES = [
    ({}, [], (25, 21)),
    ({}, [], None),
    ({"scale": 2.5, "angle": 100 / 3, "interpolation": "linear"}, ["-scale", 2.5, "-angle", 100 / 3,
                                                                 "-interpolation", "linear"], (31, 27)),
    ({"scale": "fit", "interpolation": "cubic-b"}, ["-scale", "fit", "-interpolation", "cubic-b"], (60, 30)),
    ({"pan": (3, -2), "mirror": "hv", "interpolation": "cubic-a"},
     ["-xpan", 3, "-ypan", -2, "-mirror", "hv", "-interpolation", "cubic-a"], (25, 21)),
    ({"scale": -1.5, "mirror": "v", "interpolation": "cubic-c"},
     ["-scale", -1.5, "-mirror", "v", "-interpolation", "cubic-c"], (20, 20)),
    ({"angle": -90, "mirror": "h"}, ["-angle", -90, "-mirror", "h"], (21, 25)),
    ({"scale": 0.7, "mirror": "vh", "interpolation": "point"},
     ["-scale", 0.7, "-mirror", "vh", "-interpolation", "point"], (25, 21)),
]


@pytest.mark.parametrize("keywords, words, size", TRANSFORM_CASES)
def test_transform_gives_the_pixels_of_the_command(root, photo, source, keywords, words, size):
    expected, got = (photo(*size), photo(*size)) if size else (photo(), photo())
    root.tk.call("::phomat::transform", source, expected, *words)
    phomat.transform(source, got, **keywords)
    assert rgba(got) == rgba(expected)


def test_transform_in_place_and_by_name(root, photo, source):
    expected = photo(25, 21)
    root.tk.call("::phomat::transform", source, expected, "-angle", 45, "-interpolation", "linear")
    phomat.transform(source.name, source.name, angle=45, interpolation="linear", master=root)
    assert rgba(source) == rgba(expected)


def test_the_accepted_words_are_those_of_the_commands():
    # Each list is checked against the table the command parses with.
    header = (SOURCE / "interpolation" / "interpolation_method.h").read_text()
    assert tuple(re.findall(r'\{"([^"]+)", kInterpolation', header)) == phomat.INTERPOLATIONS
    transform_cmd = (SOURCE / "tcl" / "transform_cmd.cpp").read_text()
    assert tuple(re.findall(r'\{"([^"]+)", Mirror::', transform_cmd)) == phomat.MIRRORS
    raw2image_cmd = (SOURCE / "tcl" / "raw2image_cmd.cpp").read_text()
    assert tuple(re.findall(r'\{"([^"]+)", kPixelFormat', raw2image_cmd)) == phomat.PIXEL_FORMATS


def test_photo_names_use_master_or_the_default_root(root, photo, other_root, tmp_path):
    path = raw_file(tmp_path, "names.raw", 6, 4)
    expected, by_default, by_master = photo(6, 4), photo(6, 4), photo(6, 4)
    root.tk.call("::phomat::raw2image", expected, "-file", str(path), "-width", 6, "-height", 4,
                 "-pformat", "i16", "-wl", 0, "-ww", 30000)
    phomat.raw2image(by_default.name, path, 6, 4, level=0, window=30000)
    phomat.raw2image(by_master.name, path, 6, 4, level=0, window=30000, master=tkinter.Frame(root))
    assert rgba(by_default) == rgba(expected) == rgba(by_master)
    # Looked up in the other interpreter, the name is unknown there.
    with pytest.raises(phomat.PhomatError, match=re.escape(f"could not get image[{expected.name}] information.")):
        phomat.raw2image(expected.name, path, 6, 4, master=other_root)


def test_photos_of_another_interpreter_are_refused(root, photo, other_root):
    mine, theirs = photo(4, 4), tkinter.PhotoImage(master=other_root, width=4, height=4)
    with pytest.raises(ValueError, match="dst belongs to another Tk interpreter than src"):
        phomat.transform(mine, theirs)
    with pytest.raises(ValueError, match="photo belongs to another Tk interpreter than master"):
        phomat.raw2image(theirs, "x.raw", 2, 2, master=root)


def test_a_photo_name_without_any_root_is_refused(monkeypatch, photo):
    target = photo(2, 2)
    monkeypatch.setattr(tkinter, "_default_root", None)
    with pytest.raises(RuntimeError, match="no default root window"):
        phomat.transform(target.name, target.name)


# (keyword arguments replacing the valid ones, exception, pattern of its message)
RAW2IMAGE_ARGUMENT_ERRORS = [
    ({"photo": 3}, TypeError, r"^photo must be a tkinter.PhotoImage or a photo name, not int$"),
    ({"photo": BITMAP}, TypeError, r"^photo must be a tkinter.PhotoImage or a photo name, not BitmapImage$"),
    ({"path": 3}, TypeError, r"^path must be a str, bytes or os.PathLike, not int$"),
    ({"path": "a\0b"}, ValueError, r"^path must not contain a null character$"),
    ({"path": ""}, ValueError, r"^path must not be empty$"),
    ({"path": b"\xff.raw"}, ValueError, r"^path is not valid UTF-8 text"),
    ({"width": "4"}, TypeError, r"^width must be an integer, not str$"),
    ({"width": 4.0}, TypeError, r"^width must be an integer, not float$"),
    ({"width": True}, TypeError, r"^width must be an integer, not bool$"),
    ({"width": 0}, ValueError, r"^width must be at least 1, not 0$"),
    ({"width": -3}, ValueError, r"^width must be at least 1, not -3$"),
    ({"width": 2 ** 31}, ValueError, r"^width must be at most 2147483647, not 2147483648$"),
    ({"height": 0}, ValueError, r"^height must be at least 1, not 0$"),
    ({"height": None}, TypeError, r"^height must be an integer, not NoneType$"),
    ({"pformat": "I16"}, ValueError, r"^pformat must be one of 'i16', 'rgb', not 'I16'$"),
    ({"pformat": None}, TypeError, r"^pformat must be a str, not NoneType$"),
    ({"level": 40.5}, TypeError, r"^level must be an integer, not float$"),
    ({"level": -2 ** 31 - 1}, ValueError, r"^level must be at least -2147483648"),
    ({"window": 0}, ValueError, r"^window must be at least 1, not 0$"),
    ({"window": -5}, ValueError, r"^window must be at least 1, not -5$"),
    ({"master": "."}, TypeError, r"^master must be a tkinter widget or Tk, not str$"),
    ({"windowwidth": 3}, TypeError, r"unexpected keyword argument 'windowwidth'"),
]


@pytest.mark.parametrize("change, error, message", RAW2IMAGE_ARGUMENT_ERRORS)
def test_raw2image_checks_its_arguments_before_the_call(root, photo, tmp_path, change, error, message):
    target = photo(8, 8)
    path = raw_file(tmp_path, "valid.raw", 8, 8)
    before = rgba(target)
    arguments = dict(photo=target, path=path, width=8, height=8, pformat="i16", level=40, window=400)
    arguments.update(change)
    if change.get("photo") is BITMAP:
        arguments["photo"] = tkinter.BitmapImage(master=root)
    with pytest.raises(error, match=message):
        phomat.raw2image(**arguments)
    assert rgba(target) == before


TRANSFORM_ARGUMENT_ERRORS = [
    ({"src": None}, TypeError, r"^src must be a tkinter.PhotoImage or a photo name, not NoneType$"),
    ({"dst": b"name"}, TypeError, r"^dst must be a tkinter.PhotoImage or a photo name, not bytes$"),
    ({"scale": "Fit"}, ValueError, r"^scale must be one of 'fit', not 'Fit'$"),
    ({"scale": "2"}, ValueError, r"^scale must be one of 'fit', not '2'$"),
    ({"scale": None}, TypeError, r"^scale must be a real number, not NoneType$"),
    ({"scale": 0}, ValueError, r"^scale must not be 0$"),
    ({"scale": -0.0}, ValueError, r"^scale must not be 0$"),
    ({"scale": math.nan}, ValueError, r"^scale must be finite, not nan$"),
    ({"scale": math.inf}, ValueError, r"^scale must be finite, not inf$"),
    ({"angle": -math.inf}, ValueError, r"^angle must be finite, not -inf$"),
    ({"angle": "30"}, TypeError, r"^angle must be a real number, not str$"),
    ({"angle": 1j}, TypeError, r"^angle must be a real number, not complex$"),
    ({"pan": 5}, TypeError, r"^pan must be a pair of integers, not int$"),
    ({"pan": "ab"}, TypeError, r"^pan must be a pair of integers, not str$"),
    ({"pan": (1,)}, ValueError, r"^pan must be a pair of integers, not 1 values$"),
    ({"pan": (1.5, 0)}, TypeError, r"^pan\[0\] must be an integer, not float$"),
    ({"pan": (0, 2 ** 31)}, ValueError, r"^pan\[1\] must be at most 2147483647"),
    ({"mirror": "x"}, ValueError, r"^mirror must be one of 'h', 'v', 'hv', 'vh', not 'x'$"),
    ({"mirror": "H"}, ValueError, r"^mirror must be one of"),
    ({"mirror": True}, TypeError, r"^mirror must be a str, not bool$"),
    ({"interpolation": "Linear"}, ValueError,
     r"^interpolation must be one of 'point', 'linear', 'cubic-a', 'cubic-b', 'cubic-c', not 'Linear'$"),
    ({"interpolation": 2}, TypeError, r"^interpolation must be a str, not int$"),
    ({"master": 1}, TypeError, r"^master must be a tkinter widget or Tk, not int$"),
    ({"method": "linear"}, TypeError, r"unexpected keyword argument 'method'"),
]


@pytest.mark.parametrize("change, error, message", TRANSFORM_ARGUMENT_ERRORS)
def test_transform_checks_its_arguments_before_the_call(photo, source, change, error, message):
    # The command would enlarge an empty destination before reading any
    # option: a destination still empty shows that no call was made.
    target = photo()
    arguments = dict(src=source, dst=target, scale=2.0, angle=10.0, pan=(1, 1), mirror="h",
                     interpolation="linear")
    arguments.update(change)
    with pytest.raises(error, match=message):
        phomat.transform(**arguments)
    assert (target.width(), target.height()) == (0, 0)


INT32_MAX, INT32_MIN = 2 ** 31 - 1, -2 ** 31
# Integer arguments at the ends of 32 bits, and the command words they mean.
AT_THE_LIMITS = [
    ("raw2image", {"width": INT32_MAX, "height": 1}, ["-width", INT32_MAX, "-height", 1]),
    ("raw2image", {"width": 1, "height": INT32_MAX}, ["-width", 1, "-height", INT32_MAX]),
    ("raw2image", {"level": INT32_MAX}, ["-wl", INT32_MAX]),
    ("raw2image", {"level": INT32_MIN}, ["-wl", INT32_MIN]),
    ("raw2image", {"window": INT32_MAX}, ["-ww", INT32_MAX]),
    ("transform", {"pan": (INT32_MAX, INT32_MIN)}, ["-xpan", INT32_MAX, "-ypan", INT32_MIN]),
    ("transform", {"pan": (INT32_MIN, INT32_MAX)}, ["-xpan", INT32_MIN, "-ypan", INT32_MAX]),
]


@pytest.mark.parametrize("command, keywords, words", AT_THE_LIMITS)
def test_every_integer_argument_takes_the_ends_of_32_bits(root, photo, source, tmp_path, command, keywords, words):
    # What the call does is what the command does with the same words: its
    # pixels, or its own error.
    def outcome(call):
        target = photo(6, 4)
        try:
            call(target)
        except tkinter.TclError as error:
            return str(error)
        return rgba(target)

    if command == "raw2image":
        path = raw_file(tmp_path, "limits.raw", 6, 4)
        arguments = dict(dict(width=6, height=4, level=0, window=400), **keywords)
        got = outcome(lambda target: phomat.raw2image(target, path, **arguments))
        plain = dict(zip(words[::2], words[1::2]))
        expected = outcome(lambda target: root.tk.call(
            "::phomat::raw2image", target, "-file", str(path), "-width", plain.get("-width", 6),
            "-height", plain.get("-height", 4), "-pformat", "i16", "-wl", plain.get("-wl", 0),
            "-ww", plain.get("-ww", 400)))
    else:
        got = outcome(lambda target: phomat.transform(source, target, **keywords))
        expected = outcome(lambda target: root.tk.call("::phomat::transform", source, target, *words))
    assert got == expected


def unreadable(tmp_path, kind):
    """A path that open() cannot read, made for the case."""
    if kind == "missing":
        return tmp_path / "missing.raw"
    if kind == "directory":
        return tmp_path
    path = tmp_path / "locked.raw"
    path.write_bytes(b"\0" * 48)
    path.chmod(0)
    return path


# What open() raises and what the check raises, as (type, errno, filename).
COMPARE = """
import sys
from phomat import _checks
path = sys.argv[1]
found = []
for check in (lambda: open(path, "rb"), lambda: _checks.readable(path)):
    try:
        check()
        found.append(None)
    except OSError as error:
        found.append((type(error).__name__, error.errno, error.filename))
print(repr(found))
"""


@pytest.mark.parametrize("kind, error", [("missing", "FileNotFoundError"), ("directory", "IsADirectoryError"),
                                         ("no permission", "PermissionError")])
def test_files_that_cannot_be_read_raise_what_open_raises(photo, tmp_path, kind, error):
    path = unreadable(tmp_path, kind)
    command = [sys.executable, "-c", COMPARE, str(path)]
    if kind == "no permission" and os.geteuid() == 0:
        # root may read any file: ask as a user who may not.
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    by_open, by_check = eval(done.stdout)  # noqa: S307
    assert by_check == by_open and by_open[0] == error and by_open[2] == str(path)
    if kind != "no permission":
        # And raw2image raises it before the command runs.
        target = photo(6, 4)
        before = rgba(target)
        with pytest.raises(OSError) as raised:
            phomat.raw2image(target, path, 6, 4)
        assert (type(raised.value).__name__, raised.value.errno, raised.value.filename) == by_open
        assert rgba(target) == before


def test_a_fifo_is_checked_without_waiting_for_a_writer(root, photo, tmp_path):
    # The check opens without blocking; the command's own open then waits
    # for the writer, which here comes after the check.
    fifo = tmp_path / "samples"
    os.mkfifo(fifo)
    target = photo(2, 1)
    writer = threading.Thread(target=lambda: fifo.write_bytes(struct.pack("<2h", -500, 500)))
    threading.Timer(0.2, writer.start).start()
    phomat.raw2image(target, fifo, 2, 1, level=0, window=100)
    writer.join(10)
    assert rgba(target)[2] == b"\0\0\0\xff\xff\xff\xff\xff"


def test_command_errors_arrive_as_phomat_errors(root, photo, tmp_path):
    target = photo(6, 4)
    path = raw_file(tmp_path, "six-by-four.raw", 6, 4)
    phomat.raw2image(target, path, 6, 4, level=100, window=5000)
    before = rgba(target)
    short = tmp_path / "short.raw"
    short.write_bytes(path.read_bytes()[:-1])
    cases = [
        (lambda: phomat.raw2image("no-such-photo", path, 6, 4), "could not get image[no-such-photo] information."),
        (lambda: phomat.raw2image(target, short, 6, 4), f"couldn't read {short}."),
        (lambda: phomat.raw2image(target, path, 65536, 16384), "image matrix size is too large."),
        (lambda: phomat.raw2image(target, path, 65536, 10923, "rgb"), "image matrix size is too large."),
        (lambda: phomat.transform("nothing", target), "could not get image[nothing] information."),
        (lambda: phomat.transform(target, "nowhere"), "could not get image[nowhere] information."),
        (lambda: phomat.transform("nothing", "nowhere"), "could not get image[nothing] information."),
    ]
    for call, message in cases:
        with pytest.raises(phomat.PhomatError) as caught:
            call()
        assert isinstance(caught.value, tkinter.TclError)
        assert str(caught.value) == message
        assert rgba(target) == before
