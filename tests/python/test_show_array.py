"""show_array: the pixels of raw2image on a raw file of the same samples,
for every integer dtype, RGB, any layout; its temporary data never stays."""
import os
import random
import signal
import stat
import struct

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
import phomat  # noqa: E402
from phomat import _array, _commands  # noqa: E402
from photo_pixels import rgba  # noqa: E402

# Picture sizes differ from the photo's and from each other, so a swapped
# width and height or a lost row shows; the window puts the samples on its ramp.
PHOTO = (50, 40)
LEVEL, WINDOW = 100, 3000


def reference(root, tmp_path, samples, pformat):
    """The photo raw2image makes from a raw file of the samples, which are
    listed row by row (flat, independent of any array layout)."""
    height, width = len(samples), len(samples[0])
    flat = [v for row in samples for v in row]
    path = tmp_path / "reference.raw"
    path.write_bytes(struct.pack(f"<{len(flat)}h", *flat) if pformat == "i16"
                     else bytes(c for pixel in flat for c in pixel))
    photo = tkinter.PhotoImage(master=root, width=PHOTO[0], height=PHOTO[1])
    root.tk.call("::phomat::raw2image", photo, "-file", str(path), "-width", width, "-height", height,
                 "-pformat", pformat, "-wl", LEVEL, "-ww", WINDOW)
    return rgba(photo)


def shown(root, array):
    photo = tkinter.PhotoImage(master=root, width=PHOTO[0], height=PHOTO[1])
    phomat.show_array(photo, array, level=LEVEL, window=WINDOW)
    return rgba(photo)


def gray_values(dtype, shape=(23, 37)):
    """Seeded values that the dtype holds and int16 too, both ends included."""
    info = np.iinfo(dtype)
    low, high = max(info.min, -32768), min(info.max, 32767)
    rng = random.Random(str(dtype))
    values = [[rng.randint(max(low, -1400), min(high, 1600)) for _ in range(shape[1])] for _ in range(shape[0])]
    values[0][0], values[-1][-1] = low, high
    return values


@pytest.fixture(autouse=True)
def loaded(root):
    phomat.load(root)


INTEGER_DTYPES = ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
                  ">i2", ">u2", ">i4", "<i8", ">u8"]


@pytest.mark.parametrize("dtype", INTEGER_DTYPES)
def test_integer_dtypes_show_the_samples_of_a_raw_file(root, tmp_path, dtype):
    values = gray_values(np.dtype(dtype))
    got = shown(root, np.array(values, dtype=dtype))
    assert got == reference(root, tmp_path, values, "i16")
    assert len(set(got[2])) > 20, "the window should show many grays"


def test_8_bit_gray_shows_unchanged_through_the_documented_window(photo):
    target = photo(256, 1)
    phomat.show_array(target, np.arange(256, dtype=np.uint8).reshape(1, 256), level=127, window=255)
    assert rgba(target)[2] == bytes(v for g in range(256) for v in (g, g, g, 255))


def test_nested_lists_are_arrays_too(root, tmp_path):
    values = gray_values(np.int16)
    assert shown(root, values) == reference(root, tmp_path, values, "i16")


def test_rgb_arrays_show_the_bytes_of_a_raw_file(root, tmp_path):
    rgb = np.frombuffer(random.Random("rgb").randbytes(19 * 31 * 3), np.uint8).reshape(19, 31, 3)
    assert shown(root, rgb) == reference(root, tmp_path, rgb.tolist(), "rgb")


GRAY = np.array(gray_values(np.int16, (60, 80)), np.int16)
RGB = np.frombuffer(random.Random("views").randbytes(30 * 40 * 3), np.uint8).reshape(30, 40, 3)
VIEWS = {
    "every second row, every third column": lambda: GRAY[::2, ::3],
    "transposed": lambda: GRAY.T,
    "Fortran order": lambda: np.asfortranarray(GRAY),
    "reversed both ways": lambda: GRAY[::-1, ::-1],
    "a window into a larger array": lambda: GRAY[10:41, 5:70],
    "big-endian and strided": lambda: GRAY.astype(">i2")[1::2, ::2],
    "int32 column slice": lambda: GRAY.astype(np.int32)[:, 7:8],
    "one column of a 3-D array": lambda: np.stack([GRAY, -GRAY])[1],
    "RGB channels reversed": lambda: RGB[..., ::-1],
    "RGB strided and mirrored": lambda: RGB[::2, ::-1, :],
    "RGB transposed": lambda: RGB.transpose(1, 0, 2),
    "RGB read-only": lambda: np.frombuffer(RGB.tobytes(), np.uint8).reshape(RGB.shape),
}


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
def test_views_and_layouts_show_their_samples_in_row_order(root, tmp_path, view):
    array = view()
    pformat = "rgb" if array.ndim == 3 else "i16"
    assert shown(root, array) == reference(root, tmp_path, array.tolist(), pformat)


ARRAY_ERRORS = [
    (np.array([[40000]], np.uint16), ValueError, r"^array values must fit int16 \(-32768 to 32767\), found 40000 to 40000$"),
    (np.array([[5, -40000]], np.int32), ValueError, r"found -40000 to 5$"),
    (np.array([[2 ** 40, 0]], np.int64), ValueError, r"must fit int16"),
    (np.array([[2 ** 63]], np.uint64), ValueError, r"must fit int16"),
    (np.zeros((4, 4)), TypeError, r"^array must have an integer dtype, not float64$"),
    (np.zeros((4, 4), bool), TypeError, r"^array must have an integer dtype, not bool$"),
    (np.zeros((4, 4), complex), TypeError, r"integer dtype, not complex128$"),
    (np.array([[object()]]), TypeError, r"integer dtype, not object$"),
    (np.zeros((4, 4, 3), np.int16), TypeError, r"^an H x W x 3 array must be uint8, not int16$"),
    (np.zeros((4, 4, 4), np.uint8), ValueError, r"^array must be H x W \(gray\) or H x W x 3 \(RGB\), not shape \(4, 4, 4\)$"),
    (np.zeros(16, np.int16), ValueError, r"not shape \(16,\)$"),
    (np.int16(7), ValueError, r"not shape \(\)$"),
    (np.zeros((0, 5), np.int16), ValueError, r"^array must not be empty, not shape \(0, 5\)$"),
    (np.zeros((3, 0, 3), np.uint8), ValueError, r"^array must not be empty"),
    # 2^31 bytes, refused before any is written (a view that takes no memory).
    (np.broadcast_to(np.int16(0), (65536, 16384)), ValueError, r"^array is too large: 2147483648 bytes"),
]


@pytest.mark.parametrize("array, error, message", ARRAY_ERRORS)
def test_arrays_that_cannot_be_shown_are_refused(photo, array, error, message):
    target = photo(4, 4)
    before = rgba(target)
    with pytest.raises(error, match=message):
        phomat.show_array(target, array)
    assert rgba(target) == before


@pytest.mark.parametrize("change, error, message", [
    ({"photo": 7}, TypeError, r"^photo must be a tkinter.PhotoImage or a photo name, not int$"),
    ({"level": 1.5}, TypeError, r"^level must be an integer, not float$"),
    ({"window": 0}, ValueError, r"^window must be at least 1, not 0$"),
    ({"master": "."}, TypeError, r"^master must be a tkinter widget or Tk, not str$"),
])
def test_show_array_checks_its_other_arguments(photo, change, error, message):
    target = photo(4, 4)
    arguments = dict(photo=target, array=np.zeros((2, 2), np.int16), level=40, window=400)
    arguments.update(change)
    with pytest.raises(error, match=message):
        phomat.show_array(**arguments)


def test_photo_names_and_masters(root, photo, other_root, tmp_path):
    values = gray_values(np.int16, (5, 6))
    target = photo(*PHOTO)
    phomat.show_array(target.name, np.array(values, np.int16), LEVEL, WINDOW, master=root)
    assert rgba(target) == reference(root, tmp_path, values, "i16")
    with pytest.raises(ValueError, match="photo belongs to another Tk interpreter than master"):
        phomat.show_array(tkinter.PhotoImage(master=other_root), values, master=root)


@pytest.fixture(params=["pipe", "memory file", "private directory"])
def transport(request, monkeypatch):
    """Each way show_array hands its samples over, the ones before it turned
    off; gives a list that gets (path, mode of its directory, mode of the
    file) of every call."""
    if request.param != "pipe":
        monkeypatch.setattr(_array, "use_pipe", False)
    if request.param == "private directory":
        monkeypatch.setattr(_array, "use_memfd", False)
    seen = []
    run = _commands.run_raw2image

    def watched(tk, name, path, *rest):
        seen.append((path, stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode), os.stat(path).st_mode))
        run(tk, name, path, *rest)

    monkeypatch.setattr(_commands, "run_raw2image", watched)
    return request.param, seen


def leftovers():
    """Open descriptors and phomat directories in the places temporary data can go."""
    shm = [n for n in os.listdir("/dev/shm") if n.startswith("phomat-")] if os.path.isdir("/dev/shm") else []
    return sorted(os.listdir("/proc/self/fd")), shm


@pytest.mark.parametrize("failure", [None, "unknown photo", "interrupt", "write fails"])
def test_temporary_data_is_private_and_removed(root, photo, transport, monkeypatch, tmp_path, failure):
    kind, seen = transport
    scratch = tmp_path / "tempdir"
    scratch.mkdir()
    monkeypatch.setattr(_array.tempfile, "tempdir", str(scratch))
    values = gray_values(np.int16, (8, 9))
    target = photo(*PHOTO)
    expected = reference(root, tmp_path, values, "i16")
    before = leftovers()
    if failure is None:
        phomat.show_array(target, np.array(values, np.int16), LEVEL, WINDOW)
        assert rgba(target) == expected
    elif failure == "unknown photo":
        with pytest.raises(phomat.PhomatError, match=r"^could not get image\[gone\] information\.$"):
            phomat.show_array("gone", values)
    elif failure == "interrupt":
        watched = _commands.run_raw2image

        def interrupted(*arguments):
            watched(*arguments)
            os.kill(os.getpid(), signal.SIGINT)

        monkeypatch.setattr(_commands, "run_raw2image", interrupted)
        with pytest.raises(KeyboardInterrupt):
            phomat.show_array(target, values)
    else:
        def failing_write(fd, samples):
            raise OSError(28, "No space left on device")

        monkeypatch.setattr(_array, "_write_all", failing_write)
        monkeypatch.setattr(_array, "_splice_all", failing_write)
        with pytest.raises(OSError, match="No space left"):
            phomat.show_array(target, values)
    assert leftovers() == before
    assert list(scratch.iterdir()) == []
    assert len(seen) == (0 if failure == "write fails" else 1)
    for path, directory_mode, file_mode in seen:
        assert not os.path.exists(path)
        if kind != "private directory":
            assert path.startswith("/proc/self/fd/")
            assert (stat.S_ISFIFO if kind == "pipe" else stat.S_ISREG)(file_mode)
        else:
            assert directory_mode == 0o700 and stat.S_IMODE(file_mode) == 0o600
            if os.access("/dev/shm", os.W_OK | os.X_OK):
                assert path.startswith("/dev/shm/phomat-")
            else:
                assert path.startswith(str(scratch))


def pipe_max_size():
    with open("/proc/sys/fs/pipe-max-size") as f:
        return int(f.read())


@pytest.mark.parametrize("shape", [(300, 310), (700, 800)], ids=["grown pipe", "beyond a pipe"])
def test_arrays_larger_than_a_default_pipe(root, tmp_path, transport, shape):
    # 186 KB needs a pipe grown past its 64 KiB default; 1.1 MB goes past the
    # 1 MiB that an unprivileged process may grow one to, and then takes the
    # memory file, unless this process may grow pipes further.
    kind, seen = transport
    values = np.array(gray_values(np.int16, shape), np.int16)
    assert shown(root, values) == reference(root, tmp_path, values.tolist(), "i16")
    (path, _, mode), = seen
    if kind == "pipe" and values.nbytes + 2 * 4096 <= pipe_max_size():
        assert stat.S_ISFIFO(mode)
    assert not os.path.exists(path)
