"""show_array: raw2image's pixels for int16-range integers with an integer
window, the manual's formula on real numbers for everything else, the auto
window, the numbers pydicom gives, and what it refuses."""
import decimal
import fractions
import math
import random
import struct

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
import phomat  # noqa: E402
from photo_pixels import put_rgba, rgba  # noqa: E402

# Picture sizes differ from the photo's and from each other, so a swapped
# width and height or a lost row shows; the window puts the samples on its ramp.
PHOTO = (50, 40)
LEVEL, WINDOW = 100, 3000


@pytest.fixture(autouse=True)
def loaded(root):
    phomat.load(root)  # the reference photos come from the Tcl command


def raw2image(root, tmp_path, samples, level=LEVEL, window=WINDOW, pformat="i16", photo_size=PHOTO):
    """The photo raw2image makes of a raw file of the samples (rows of
    values, or of (r, g, b)), read back through Tk's PNG writer."""
    height, width = len(samples), len(samples[0])
    flat = [v for row in samples for v in row]
    path = tmp_path / "reference.raw"
    path.write_bytes(struct.pack(f"<{len(flat)}h", *flat) if pformat == "i16"
                     else bytes(c for pixel in flat for c in pixel))
    photo = tkinter.PhotoImage(master=root, width=photo_size[0], height=photo_size[1])
    root.tk.call("::phomat::raw2image", photo, "-file", str(path), "-width", width, "-height", height,
                 "-pformat", pformat, "-wl", level, "-ww", window)
    return rgba(photo)


def shown(root, array, level=LEVEL, window=WINDOW, photo_size=PHOTO):
    photo = tkinter.PhotoImage(master=root, width=photo_size[0], height=photo_size[1])
    phomat.show_array(photo, array, level=level, window=window)
    return rgba(photo)


def gray_values(dtype, shape=(23, 37)):
    """Seeded values that the dtype holds and int16 too, both ends included."""
    info = np.iinfo(dtype)
    low, high = max(info.min, -32768), min(info.max, 32767)
    rng = random.Random(str(dtype))
    values = [[rng.randint(max(low, -1400), min(high, 1600)) for _ in range(shape[1])] for _ in range(shape[0])]
    values[0][0], values[-1][-1] = low, high
    return values


def formula(v, level, width):
    """The manual's window on real numbers, sample by sample in Python:
    lower = level - floor(width / 2), the quotient 255 / width formed once
    in double and multiplied, truncated; NaN black."""
    if isinstance(v, float) and math.isnan(v):
        return 0
    lower = fractions.Fraction(level) - math.floor(width / 2)
    if v < lower:
        return 0
    if v >= fractions.Fraction(level) + fractions.Fraction(width):
        return 255
    return min(255, int((255.0 / width) * float(fractions.Fraction(v) - lower)))


INTEGER_DTYPES = ["int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
                  ">i2", ">u2", ">i4", "<i8", ">u8"]


@pytest.mark.parametrize("dtype", INTEGER_DTYPES)
def test_integers_of_int16_range_show_as_raw2image_shows_them(root, tmp_path, dtype):
    values = gray_values(np.dtype(dtype))
    got = shown(root, np.array(values, dtype=dtype))
    assert got == raw2image(root, tmp_path, values)
    assert len(set(got[2])) > 20, "the window should show many grays"


@pytest.mark.parametrize("dtype", ["float16", "float32", "float64", ">f4", ">f8"])
def test_floats_of_integer_values_show_as_their_int16_twin(root, tmp_path, dtype):
    # The window's clamps at the ends of int16 (level -32768: the ramp moves
    # to start at -32768) are raw2image's, and kept for integer values.
    values = np.clip(gray_values(np.int16, (17, 13)), -32768, 32736)
    values[1, :8] = np.arange(-32768, -32768 + 8 * 160, 160)
    # The integers the dtype holds (float16 rounds beyond 2048, to integers).
    values = np.array(values, dtype=dtype).astype(np.int64).tolist()
    for level, window in ((LEVEL, WINDOW), (-32768, 1024)):
        assert shown(root, np.array(values, dtype=dtype), level, window) == \
            shown(root, np.array(values, np.int16), level, window) == raw2image(root, tmp_path, values, level, window)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("at", [(0, 0), (1, 7), (2, 12), (3, 18)], ids=["first", "eighth", "middle", "last"])
def test_one_fraction_among_integers_takes_the_formula(root, tmp_path, dtype, at):
    # Rows of 19: the fraction falls in a group of eight or in the rest.
    # A narrow window, so that the fraction's gray is neither of its
    # integer neighbours'.
    level, window = 100, 2
    values = np.array(gray_values(np.int16, (4, 19)), np.float64) // 20 + 90
    values[at] = 99.5
    grays = [[formula(v, level, window) for v in row] for row in values.tolist()]
    assert grays[at[0]][at[1]] not in (formula(99, level, window), formula(100, level, window))
    got = shown(root, values.astype(dtype), level, window, photo_size=(19, 4))
    assert got == raw2image(root, tmp_path, grays, 127, 255, photo_size=(19, 4))


def test_nested_lists_are_arrays_too(root, tmp_path):
    values = gray_values(np.int16)
    assert shown(root, values) == raw2image(root, tmp_path, values)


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
    "float64 reversed rows": lambda: GRAY.astype(np.float64)[::-1],
    "one plane of a 3-D array": lambda: np.stack([GRAY, -GRAY])[1],
    "unaligned int16": lambda: np.frombuffer(b"\0" + GRAY.tobytes(), np.int16, GRAY.size, 1).reshape(GRAY.shape),
    "RGB channels reversed": lambda: RGB[..., ::-1],
    "RGB strided and mirrored": lambda: RGB[::2, ::-1, :],
    "RGB transposed": lambda: RGB.transpose(1, 0, 2),
    "RGB read-only": lambda: np.frombuffer(RGB.tobytes(), np.uint8).reshape(RGB.shape),
}


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
def test_views_and_layouts_show_their_samples_in_row_order(root, tmp_path, view):
    array = view()
    if array.ndim == 3:
        assert shown(root, array, None, None) == raw2image(root, tmp_path, array.tolist(), pformat="rgb")
    else:
        assert shown(root, array) == raw2image(root, tmp_path, array.astype(np.int16).tolist())


# Samples that raw2image's table cannot take, and a window: the photo must
# show the formula's gray of each sample. Neighbours differ, so a mapping
# that takes the wrong sample shows.
REAL_CASES = {
    "float32 fractions": (np.float32, lambda r: r.uniform(-300, 300), 40, 400),
    "float64 fractions, level and window with fractions": (np.float64, lambda r: r.uniform(-2, 2), 0.25, 1.5),
    "int16 with a level of a fraction": (np.int16, lambda r: r.randint(-300, 300), 40.5, 399),
    "float64 with a window below 1": (np.float64, lambda r: r.uniform(-0.3, 0.8), 0, 0.5),
    "uint16 above 32767": (np.uint16, lambda r: r.randint(30000, 65535), 48000, 30000),
    "int32 beyond int16": (np.int32, lambda r: r.randint(-100000, 100000), 0, 150000),
    # Integers beyond a double's 53 bits still have neighbours that differ.
    "int64 near 2^60": (np.int64, lambda r: 2 ** 60 + r.randint(0, 255), 2 ** 60, 256),
    "uint64 near 2^63": (np.uint64, lambda r: 2 ** 63 + r.randint(0, 255), 2 ** 63, 256),
    "a window wholly above the samples": (np.float32, lambda r: r.uniform(0, 1), 5, 2),
}


@pytest.mark.parametrize("dtype, value, level, window", REAL_CASES.values(), ids=REAL_CASES.keys())
@pytest.mark.parametrize("photo_size", [(19, 11), (50, 40)], ids=["the picture's size", "fitted"])
def test_other_samples_show_the_formula_on_real_numbers(root, tmp_path, dtype, value, level, window, photo_size):
    rng = random.Random(f"{dtype} {level}")
    values = [[value(rng) for _ in range(19)] for _ in range(11)]
    array = np.array(values, dtype=dtype)
    grays = [[formula(v, level, window) for v in row] for row in array.tolist()]
    distinct = {g for row in grays for g in row}
    assert distinct == {0} if level == 5 else len(distinct) > 30, "the fixture should span the ramp"
    # raw2image of the grays through the window that leaves them as they are.
    assert shown(root, array, level, window, photo_size) == \
        raw2image(root, tmp_path, grays, 127, 255, photo_size=photo_size)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_nan_is_black_and_infinities_are_the_windows_ends(root, tmp_path, dtype):
    # Rows of 19: eight at a time and the rest one by one.
    rng = random.Random("nan")
    values = [[rng.uniform(-0.5, 1.5) for _ in range(19)] for _ in range(3)]
    for row, column, special in [(0, 0, math.nan), (0, 9, -math.inf), (1, 3, math.inf), (1, 17, math.nan),
                                 (2, 8, math.nan), (2, 18, math.inf), (2, 16, -math.inf)]:
        values[row][column] = special
    got = shown(root, np.array(values, dtype), 0.25, 2, photo_size=(19, 3))
    grays = [[0 if v != v else 0 if v == -math.inf else 255 if v == math.inf else formula(v, 0.25, 2)
              for v in row] for row in np.array(values, dtype).tolist()]
    assert got == raw2image(root, tmp_path, grays, 127, 255, photo_size=(19, 3))
    assert len({g for row in grays for g in row}) > 30


pydicom = pytest.importorskip("pydicom", reason="python3-pydicom is missing (Debian: apt-get install python3-pydicom)")
from pydicom.multival import MultiValue  # noqa: E402
from pydicom.valuerep import DSdecimal, DSfloat, IS  # noqa: E402

# Ways of writing a level and a window, and the plain numbers they mean.
NUMBERS = {
    "int": (40, 400, 40, 400),
    "numpy int32 and uint16": (np.int32(40), np.uint16(400), 40, 400),
    "numpy float32 with a fraction": (np.float32(40.5), np.float64(399.25), 40.5, 399.25),
    "Fraction": (fractions.Fraction(81, 2), fractions.Fraction(400), 40.5, 400),
    "Decimal": (decimal.Decimal("40.5"), decimal.Decimal("400"), 40.5, 400),
    "pydicom IS": (IS("40"), IS("400"), 40, 400),
    "pydicom DSfloat": (DSfloat("40"), DSfloat("399.5"), 40, 399.5),
    "pydicom DSdecimal": (DSdecimal("40.5"), DSdecimal("400"), 40.5, 400),
    "pydicom MultiValue: the first": (MultiValue(DSfloat, ["40", "-600"]), MultiValue(DSfloat, ["400", "1500"]),
                                      40, 400),
    "tuple and list: the first": ((40.5, 300), [400, 2000], 40.5, 400),
}


@pytest.mark.parametrize("level, window, plain_level, plain_window", NUMBERS.values(), ids=NUMBERS.keys())
def test_levels_and_windows_of_every_kind_mean_their_number(root, level, window, plain_level, plain_window):
    values = np.array(gray_values(np.int16, (9, 14)))
    got = shown(root, values, level, window)
    assert got == shown(root, values, plain_level, plain_window)
    # A fraction makes a difference, so the number really arrived.
    assert got != shown(root, values, int(plain_level) + 7, plain_window)


@pytest.mark.parametrize("change, error, message", [
    ({"level": "40"}, TypeError, r"^level must be a real number, not str$"),
    ({"level": True}, TypeError, r"^level must be a real number, not bool$"),
    ({"level": 1j}, TypeError, r"^level must be a real number, not complex$"),
    ({"level": math.nan}, ValueError, r"^level must be finite, not nan$"),
    ({"level": decimal.Decimal("Infinity")}, ValueError, r"^level must be finite, not Infinity$"),
    ({"level": ()}, ValueError, r"^level is an empty sequence$"),
    ({"window": 0}, ValueError, r"^window must be above 0, not 0$"),
    ({"window": -0.5}, ValueError, r"^window must be above 0, not -0.5$"),
    ({"window": math.inf}, ValueError, r"^window must be finite, not inf$"),
    ({"window": 10 ** 400}, ValueError, r"^window lies beyond the range of a double$"),
    ({"photo": 7}, TypeError, r"^photo must be a tkinter.PhotoImage or a photo name, not int$"),
    ({"photo": "nothing"}, ValueError, r"^there is no photo named 'nothing' in this Tk interpreter$"),
    ({"master": "."}, TypeError, r"^master must be a tkinter widget or Tk, not str$"),
])
def test_bad_arguments_are_refused_before_anything_is_drawn(photo, change, error, message):
    target = photo(4, 4)
    before = rgba(target)
    arguments = dict(photo=target, array=np.zeros((2, 2), np.int16), level=40, window=400)
    arguments.update(change)
    with pytest.raises(error, match=message):
        phomat.show_array(**arguments)
    assert rgba(target) == before


ARRAY_ERRORS = [
    (np.ma.masked_array([[1, 2]], mask=[[0, 1]]), TypeError, r"^array is a masked array: fill .*array\.filled\(0\)"),
    (np.zeros((4, 4), bool), TypeError, r"^array has dtype bool: convert it first, .*array\.astype\(np\.uint8\)$"),
    (np.array([[object()]]), TypeError, r"^array has dtype object: .*array\.astype\(np\.float64\)$"),
    (np.zeros((4, 4), complex), TypeError, r"^array has dtype complex128: take a real part first"),
    (np.array([["a"]]), TypeError, r"^array has dtype <U1, which holds no samples"),
    (np.zeros((4, 4), np.longdouble), TypeError, r"array\.astype\(np\.float64\)$"),
    (np.zeros((4, 4, 3), np.int16), TypeError, r"^an H x W x 3 array must be uint8, not int16$"),
    (np.zeros((4, 4, 2), np.uint8), ValueError, r"^array must be H x W \(gray\), H x W x 3 \(RGB\) or H x W x 4 "
                                                r"\(RGBA\), not shape \(4, 4, 2\)$"),
    (np.zeros(16, np.int16), ValueError, r"not shape \(16,\)$"),
    (np.int16(7), ValueError, r"not shape \(\)$"),
    (np.zeros((0, 5), np.int16), ValueError, r"^array must not be empty, not shape \(0, 5\)$"),
    (np.zeros((3, 0, 3), np.uint8), ValueError, r"^array must not be empty"),
    # 2^31 bytes as int16, refused before any is read (a view that takes no memory).
    (np.broadcast_to(np.int16(0), (65536, 16384)), ValueError, r"^array is too large: 2147483648 bytes"),
    (np.broadcast_to(np.float64(0), (65536, 16384)), ValueError, r"^array is too large: 2147483648 bytes"),
    # Refused before a conversion or a copy would make them.
    (np.broadcast_to(np.float16(0), (65536, 16384)), ValueError, r"^array is too large: 2147483648 bytes"),
    (np.broadcast_to(np.uint8(0), (32768, 21846, 3)), ValueError, r"^array is too large: 2147549184 bytes"),
    (np.broadcast_to(np.uint8(0), (32768, 16384, 4)), ValueError, r"^array is too large: 2147483648 bytes"),
]


@pytest.mark.parametrize("array, error, message", ARRAY_ERRORS)
def test_arrays_that_cannot_be_shown_are_refused_with_advice(photo, array, error, message):
    target = photo(4, 4)
    before = rgba(target)
    with pytest.raises(error, match=message):
        phomat.show_array(target, array)
    assert rgba(target) == before


def percentile_window(values):
    """The auto window as the viewer ranks: lo and hi at ranks int(0.01 last)
    and ceil(0.99 last) of the sorted finite samples; the ramp from lo
    (level lo + floor(width / 2)) to hi."""
    ordered = sorted(v for v in values if math.isfinite(v))
    last = len(ordered) - 1
    lo, hi = ordered[int(0.01 * last)], ordered[math.ceil(0.99 * last)]
    width = hi - lo if hi > lo else 1
    return lo + math.floor(width / 2), width


def test_the_auto_window_spans_the_1st_to_the_99th_percentile(root, photo):
    # Outliers at both ends lie beyond the ranks; lo is 4, hi 985.
    values = [-5000] * 5 + list(range(990)) + [9000] * 5
    random.Random("auto").shuffle(values)
    array = np.array(values, np.int32).reshape(25, 40)
    assert percentile_window(values) == (4 + 490, 981)
    auto = shown(root, array, None, None, photo_size=(40, 25))
    assert auto == shown(root, array, 494, 981, photo_size=(40, 25))
    grays = dict(zip(values, auto[2][::4]))
    assert (grays[-5000], grays[3], grays[4], grays[985], grays[9000]) == (0, 0, 0, 254, 255)
    # None for one of the two takes the auto window's value for it alone.
    assert shown(root, array, 100, None, photo_size=(40, 25)) == shown(root, array, 100, 981, photo_size=(40, 25))


@pytest.mark.parametrize("values", [
    [0.5, 0.25, 1.75, math.nan, 0.0, -math.inf, 1.0, 0.125, math.inf, 1.5],
    [3.0] * 10,
    [math.nan] * 10,
], ids=["floats with NaN and infinities", "a constant", "NaN only"])
def test_the_auto_window_of_floats_ranks_the_finite_samples(root, values):
    array = np.array(values, np.float64).reshape(2, 5)
    level, width = percentile_window(values) if any(map(math.isfinite, values)) else (0, 1)
    assert shown(root, array, None, None, photo_size=(5, 2)) == shown(root, array, level, width, photo_size=(5, 2))


def test_8_bit_gray_shows_unchanged_by_default(photo):
    target = photo(256, 1)
    phomat.show_array(target, np.arange(256, dtype=np.uint8).reshape(1, 256))
    assert rgba(target)[2] == bytes(v for g in range(256) for v in (g, g, g, 255))


def test_rgb_arrays_show_the_bytes_of_a_raw_file_and_take_no_window(root, tmp_path, photo):
    rgb = np.frombuffer(random.Random("rgb").randbytes(19 * 31 * 3), np.uint8).reshape(19, 31, 3)
    assert shown(root, rgb, None, None) == raw2image(root, tmp_path, rgb.tolist(), pformat="rgb")
    target = photo(4, 4)
    with pytest.raises(ValueError, match=r"^level and window apply to gray arrays only, not to RGB or RGBA$"):
        phomat.show_array(target, rgb, level=40)


def test_rgba_arrays_show_on_their_alpha(root, photo):
    # As transform shows a photo of those pixels with alpha, fitted by
    # point sampling in raw2image's geometry; partial and no alpha included.
    pixels = np.frombuffer(random.Random("rgba").randbytes(5 * 3 * 4), np.uint8).reshape(3, 5, 4).copy()
    pixels[0, 0, 3], pixels[1, 2, 3], pixels[2, 4, 3] = 0, 255, 128
    source = photo()
    put_rgba(source, 5, 3, pixels.tobytes())
    expected, got = photo(12, 11), photo(12, 11)
    root.tk.call("::phomat::transform", source, expected, "-scale", "fit")
    phomat.show_array(got, pixels)
    assert rgba(got) == rgba(expected)
    alpha = set(rgba(got)[2][3::4])
    assert {0, 128, 255} <= alpha and len(alpha) > 5


def test_photo_names_and_masters(root, photo, other_root, tmp_path):
    values = gray_values(np.int16, (5, 6))
    target = photo(*PHOTO)
    phomat.show_array(target.name, np.array(values, np.int16), LEVEL, WINDOW, master=root)
    assert rgba(target) == raw2image(root, tmp_path, values)
    with pytest.raises(ValueError, match="photo belongs to another Tk interpreter than master"):
        phomat.show_array(tkinter.PhotoImage(master=other_root), values, master=root)
    # A name is looked up in master's interpreter, where this one is unknown.
    with pytest.raises(ValueError, match=f"^there is no photo named '{target.name}'"):
        phomat.show_array(target.name, values, master=other_root)


def available_memory():
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


@pytest.mark.skipif(available_memory() < 8 * 2 ** 30, reason="needs 8 GiB of free memory: Tk clears a 2 GiB photo")
def test_the_commands_own_errors_stay_phomat_errors(photo):
    # A photo of exactly 2^31 bytes is refused as the commands refuse it.
    target = photo(32768, 16384)
    for draw in (lambda: phomat.show_array(target, np.zeros((2, 2), np.int16)),
                 lambda: phomat.View(target, np.zeros((2, 2), np.int16))):
        with pytest.raises(phomat.PhomatError, match=rf"^image\[{target.name}\] is too large\.$"):
            draw()
