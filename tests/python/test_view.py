"""View: phomat-view's geometry (each source pixel its square, centred),
the interpolation it chooses, the readout, and updates that redo only what
a change needs yet draw what a new view would."""
import ctypes
import math
import random
from fractions import Fraction

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
import phomat  # noqa: E402
from phomat import _native  # noqa: E402

# Source pixel (i, j) of CELLS holds 1 + i + 7 j: through the window that
# leaves grays as they are, each pixel shows its own gray, and black (0) is
# outside the picture. Its sides differ and are odd, so a swap, a turn the
# wrong way or an off-by-one shows.
CELLS = np.arange(1, 36, dtype=np.int16).reshape(5, 7)
AS_THEY_ARE = dict(level=127, window=255)


def shown(photo):
    """The photo's red channel: the gray of each pixel."""
    return phomat.to_array(photo)[..., 0]


def turn(angle):
    quarters = (angle // 90) % 4
    return [(1, 0), (0, 1), (-1, 0), (0, -1)][quarters]


def preimage(source, photo, scale, angle, pan, mirror, x, y):
    """The source point under photo point (x, y), in exact arithmetic:
    p = source centre - pan + Turn(-angle) Mirror (P - photo centre) / scale."""
    cos, sin = turn(angle)
    mx = -1 if mirror in ("h", "hv") else 1
    my = -1 if mirror in ("v", "hv") else 1
    u, v = (x - Fraction(photo[0], 2)) * mx, (y - Fraction(photo[1], 2)) * my
    return (Fraction(source[0], 2) - Fraction(pan[0]) + (cos * u + sin * v) / scale,
            Fraction(source[1], 2) - Fraction(pan[1]) + (-sin * u + cos * v) / scale)


def exact_scale(source, photo, scale, angle):
    if scale != "fit":
        return Fraction(scale)
    cos, sin = turn(angle)
    width = abs(cos) * source[0] + abs(sin) * source[1]
    height = abs(sin) * source[0] + abs(cos) * source[1]
    # The scale meant; the view's double differs by rounding, which its
    # drawing must not show.
    return min(Fraction(photo[0], width), Fraction(photo[1], height))


def expected_grays(photo_size, scale, angle=0, pan=(0, 0), mirror=None):
    """Each photo pixel shows the cell whose square holds its centre's preimage."""
    source = CELLS.shape[::-1]
    k = exact_scale(source, photo_size, scale, angle)
    grid = np.zeros(photo_size[::-1], np.uint8)
    ties = 0
    for y in range(photo_size[1]):
        for x in range(photo_size[0]):
            px, py = preimage(source, photo_size, k, angle, pan, mirror, x + Fraction(1, 2), y + Fraction(1, 2))
            ties += px.denominator == 1 or py.denominator == 1
            i, j = math.floor(px), math.floor(py)
            if 0 <= i < source[0] and 0 <= j < source[1]:
                grid[y, x] = CELLS[j, i]
    return grid, ties


GEOMETRY = {
    "scale 1": ((9, 8), 1, 0, (0, 0), None),
    "scale 2": ((16, 13), 2, 0, (0, 0), None),
    "scale 3, panned by fractions": ((23, 17), 3, 0, (0.5, -1.25), None),
    # Photo pixel centres lie exactly on source borders here (checked below).
    "scale 1.5, centres on borders": ((12, 9), 1.5, 0, (0.5, 0.5), None),
    "scale 2.5, turned 90": ((14, 19), 2.5, 90, (0, 0), None),
    "scale 0.75": ((6, 4), 0.75, 0, (0, 0), None),
    "turned 180, mirrored left-right": ((9, 7), 1, 180, (0, 0), "h"),
    "turned -90, mirrored top-bottom": ((7, 9), 1.5, -90, (0.25, 0), "v"),
    "turned 450, mirrored both ways": ((11, 12), 1.5, 450, (0, 1), "hv"),
    "fit of a turned picture": ((11, 13), "fit", 270, (0, 0), None),
    # Fit 9/5, a scale no double holds: centres on borders again.
    "fit, centred between margins": ((20, 9), "fit", 0, (0, 0), None),
    "fit, a picture smaller than the photo's half": ((33, 27), "fit", 0, (-0.5, 0.5), "h"),
}


@pytest.mark.parametrize("photo_size, scale, angle, pan, mirror", GEOMETRY.values(), ids=GEOMETRY.keys())
def test_each_source_pixel_gets_its_square_centred(photo, photo_size, scale, angle, pan, mirror):
    target = photo(*photo_size)
    phomat.View(target, CELLS, scale=scale, angle=angle, pan=pan, mirror=mirror, interpolation="point",
                **AS_THEY_ARE)
    expected, ties = expected_grays(photo_size, scale, angle, pan, mirror)
    assert (shown(target) == expected).all(), f"\ngot\n{shown(target)}\nexpected\n{expected}"
    if (photo_size, scale) in [((12, 9), 1.5), ((20, 9), "fit")]:
        assert ties > 0, "the fixture should put photo pixel centres exactly on source borders"


@pytest.mark.parametrize("photo_size, scale, angle, pan, mirror", GEOMETRY.values(), ids=GEOMETRY.keys())
def test_the_readout_reads_what_each_photo_pixel_shows(photo, photo_size, scale, angle, pan, mirror):
    target = photo(*photo_size)
    view = phomat.View(target, CELLS, scale=scale, angle=angle, pan=pan, mirror=mirror, interpolation="point")
    expected, _ = expected_grays(photo_size, scale, angle, pan, mirror)
    for y in range(photo_size[1]):
        for x in range(photo_size[0]):
            value = view.value_at(x, y)
            assert (0 if value is None else value) == expected[y, x], (x, y)
            assert (view.source_at(x, y) is None) == (value is None)
    # Outside the photo there is nothing to read; a fraction reads its pixel.
    for x, y in [(-1, 0), (0, photo_size[1]), (photo_size[0], 0), (-0.5, 2)]:
        assert view.source_at(x, y) is None and view.value_at(x, y) is None
    assert view.value_at(photo_size[0] / 2 + 0.75, photo_size[1] / 2 + 0.25) == \
        view.value_at(math.floor(photo_size[0] / 2 + 0.75), math.floor(photo_size[1] / 2 + 0.25))


@pytest.mark.parametrize("photo_size, scale, angle, pan, mirror",
                         [case for case in GEOMETRY.values() if case[1] == "fit" or case[1] > 1])
def test_at_each_cells_centre_the_readout_names_the_cell_and_the_point(photo, photo_size, scale, angle, pan,
                                                                       mirror):
    # Above full size, the photo pixel that holds a cell's centre on the
    # photo shows that cell, and source_at gives its own centre's preimage.
    view = phomat.View(photo(*photo_size), CELLS, scale=scale, angle=angle, pan=pan, mirror=mirror)
    source = CELLS.shape[::-1]
    k = exact_scale(source, photo_size, scale, angle)
    cos, sin = turn(angle)
    mx = -1 if mirror in ("h", "hv") else 1
    my = -1 if mirror in ("v", "hv") else 1
    read = 0
    for j in range(source[1]):
        for i in range(source[0]):
            u = (i + Fraction(1, 2) - Fraction(source[0], 2) + Fraction(pan[0])) * k
            v = (j + Fraction(1, 2) - Fraction(source[1], 2) + Fraction(pan[1])) * k
            x = math.floor(Fraction(photo_size[0], 2) + mx * (cos * u - sin * v))
            y = math.floor(Fraction(photo_size[1], 2) + my * (sin * u + cos * v))
            if not (0 <= x < photo_size[0] and 0 <= y < photo_size[1]):
                continue
            column, row = view.source_at(x, y)
            exact = preimage(source, photo_size, k, angle, pan, mirror, x + Fraction(1, 2), y + Fraction(1, 2))
            assert (math.floor(column), math.floor(row)) == (i, j)
            assert column == pytest.approx(float(exact[0]), abs=1e-5)
            assert row == pytest.approx(float(exact[1]), abs=1e-5)
            assert view.value_at(x, y) == CELLS[j, i]
            read += 1
    assert read > 20


@pytest.mark.parametrize("scale, chosen", [(4, "point"), (1, "point"), (0.75, "linear"), (0.5, "cubic-a"),
                                           (0.25, "cubic-a")])
def test_no_interpolation_chooses_as_the_viewer_does(photo, scale, chosen):
    values = np.array(random.Random("choice").choices(range(-500, 500), k=40 * 30), np.int16).reshape(30, 40)
    chosen_by_view, given = photo(37, 29), photo(37, 29)
    view = phomat.View(chosen_by_view, values, level=0, window=1000, scale=scale, angle=20)
    phomat.View(given, values, level=0, window=1000, scale=scale, angle=20, interpolation=chosen)
    assert view.interpolation == chosen
    assert (shown(chosen_by_view) == shown(given)).all()


SAMPLES = np.array(random.Random("samples").choices(range(-700, 900), k=23 * 31), np.int16).reshape(23, 31)


@pytest.mark.parametrize("interpolation", ["linear", "cubic-a", "cubic-b", "cubic-c"])
@pytest.mark.parametrize("scale, angle", [(2.5, 30), (0.6, 0), (1.25, 90)])
def test_int16_samples_are_resampled_by_the_core_then_windowed(photo, interpolation, scale, angle):
    # The core's own I16 loop, table included, over the same mapping.
    target = photo(41, 37)
    view = phomat.View(target, SAMPLES, level=100, window=1200, scale=scale, angle=angle, interpolation=interpolation)
    placement = view._shown.drawn.placement
    reference = np.zeros((37, 41, 4), np.uint8)
    source = _native.Source(data=SAMPLES.ctypes.data, format=_native.SOURCE_I16, width=31, height=23,
                            window=_native.Window(exact=1, level32=100, width32=1200, level=100.0, width=1200.0))
    mapping = _native.Mapping(m=(ctypes.c_double * 6)(*placement.matrix), method=placement.method_code, x0=0, y0=0,
                              x1=41, y1=37, picture_width=31, picture_height=23)
    rgba = _native.Target(data=reference.ctypes.data, format=_native.TARGET_RGBA, width=41, height=37, opaque=1,
                          outside=0xFF000000)
    _native.render(target.tk, target.name, source, mapping, rgba, put=False)
    assert (shown(target) == reference[..., 0]).all()
    assert len(np.unique(reference[..., 0])) > 50, "the fixture should give many grays"


def test_linear_at_full_size_copies_the_samples(photo):
    point, linear = photo(31, 23), photo(31, 23)
    phomat.View(point, SAMPLES, level=100, window=1200, scale=1, interpolation="point")
    phomat.View(linear, SAMPLES, level=100, window=1200, scale=1, interpolation="linear")
    assert (shown(point) == shown(linear)).all()


def test_samples_the_table_cannot_take_are_windowed_first(photo):
    reals = SAMPLES + np.random.default_rng(1).random(SAMPLES.shape)
    grays = [[formula_gray(v, 100.5, 1200) for v in row] for row in reals.tolist()]
    for interpolation in ("point", "linear", "cubic-a"):
        windowed, of_grays = photo(41, 37), photo(41, 37)
        phomat.View(windowed, reals, level=100.5, window=1200, scale=1.6, angle=15, interpolation=interpolation)
        phomat.View(of_grays, np.array(grays, np.int16), scale=1.6, angle=15, interpolation=interpolation,
                    **AS_THEY_ARE)
        assert (shown(windowed) == shown(of_grays)).all()


def formula_gray(v, level, width):
    lower = level - math.floor(width / 2)
    if not v >= lower:
        return 0
    if not v < level + width:
        return 255
    return min(255, int((255.0 / width) * (v - lower)))


def test_outside_the_picture_is_black_and_transparent_for_rgba(photo):
    rgb = np.full((3, 3, 3), 200, np.uint8)
    rgba = np.full((3, 3, 4), 200, np.uint8)
    opaque, clear = photo(9, 5), photo(9, 5)
    phomat.View(opaque, rgb, angle=45)
    phomat.View(clear, rgba, angle=45)
    corner, middle = (0, 0), (2, 4)
    assert list(phomat.to_array(opaque)[corner]) == [0, 0, 0, 255]
    assert list(phomat.to_array(clear)[corner]) == [0, 0, 0, 0]
    assert list(phomat.to_array(opaque)[middle]) == [200, 200, 200, 255]
    assert list(phomat.to_array(clear)[middle]) == [200, 200, 200, 200]


# Each case: data, the view's first settings, the change.
REALS = SAMPLES / 3.0
RGB = np.frombuffer(random.Random("rgb").randbytes(23 * 31 * 3), np.uint8).reshape(23, 31, 3)
UPDATES = {
    "level, point": (SAMPLES, dict(scale=2), dict(level=-40)),
    "window, linear": (SAMPLES, dict(scale=1.7, angle=10, interpolation="linear"), dict(window=333)),
    "level with a fraction, linear": (SAMPLES, dict(scale=2, interpolation="linear"), dict(level=20.5)),
    "level of real samples, cubic-a": (REALS, dict(scale=0.6, interpolation="cubic-a"), dict(level=12.25)),
    "scale": (SAMPLES, dict(scale=2), dict(scale=3.5)),
    "angle and mirror": (SAMPLES, dict(), dict(angle=90, mirror="h")),
    "interpolation": (SAMPLES, dict(scale=1.5), dict(interpolation="cubic-b")),
    "pan by whole photo pixels, point": (SAMPLES, dict(scale=2), dict(pan=(1.5, -2.0))),
    "pan by whole photo pixels, turned": (SAMPLES, dict(scale=2, angle=90), dict(pan=(3.0, 0.5))),
    "pan by whole photo pixels, linear": (SAMPLES, dict(scale=2, interpolation="linear"), dict(pan=(-0.5, 4.0))),
    "pan by whole photo pixels, real samples": (REALS, dict(scale=2, interpolation="linear"), dict(pan=(2.0, 1.0))),
    "pan by whole photo pixels, RGB": (RGB, dict(scale=3), dict(pan=(1.0, 1.0 / 3))),
    "pan by fractions of a photo pixel": (SAMPLES, dict(scale=2), dict(pan=(0.3, 0.1))),
    "pan beyond the photo": (SAMPLES, dict(scale=2), dict(pan=(40.0, 0.0))),
    "array": (SAMPLES, dict(scale=2, interpolation="linear"), dict(array=SAMPLES[::-1] * 2)),
    "array of another kind": (SAMPLES, dict(scale=2), dict(array=RGB)),
    "back to the auto window": (SAMPLES, dict(level=10, window=50), dict(level=None, window=None)),
}


@pytest.mark.parametrize("data, first, change", UPDATES.values(), ids=UPDATES.keys())
def test_an_update_draws_what_a_new_view_draws(photo, data, first, change):
    updated, new = photo(45, 38), photo(45, 38)
    view = phomat.View(updated, data, **first)
    before = shown(updated).copy()
    view.update(**change)
    settings = dict(first, **change)
    fresh = phomat.View(new, settings.pop("array", data), **settings)
    assert (phomat.to_array(updated) == phomat.to_array(new)).all()
    assert not (shown(updated) == before).all(), "the change should change the picture"
    assert (view.level, view.window, view.scale, view.interpolation) == \
        (fresh.level, fresh.window, fresh.scale, fresh.interpolation)


@pytest.fixture
def calls(monkeypatch):
    """Counts the native library's work: name -> list of regions (x0, y0, x1, y1)
    for resample and render, of sizes for prepare."""
    seen = {"prepare": [], "resample": [], "render": []}

    def watch(name):
        original = getattr(_native, name)

        def watched(*arguments, **keywords):
            mapping = next((a for a in arguments if isinstance(a, _native.Mapping)), None)
            seen[name].append((mapping.x0, mapping.y0, mapping.x1, mapping.y1) if mapping else None)
            return original(*arguments, **keywords)

        monkeypatch.setattr(_native, name, watched)

    for name in seen:
        watch(name)
    return seen


def area(regions):
    return sum((x1 - x0) * (y1 - y0) for x0, y0, x1, y1 in regions)


WORK = {
    # An int16 window change is one pass over the resampled values.
    "level, linear": (SAMPLES, dict(scale=2, interpolation="linear"), dict(level=7), 0, 0, [45 * 38]),
    "window, cubic-b, turned": (SAMPLES, dict(scale=0.8, angle=33, interpolation="cubic-b"), dict(window=99),
                                0, 0, [45 * 38]),
    # Point sampling windows while it samples: one pass.
    "level, point": (SAMPLES, dict(scale=2), dict(level=7), 0, 0, [45 * 38]),
    # Real samples are windowed first, then resampled.
    "level of real samples, linear": (REALS, dict(scale=2, interpolation="linear"), dict(level=7), 1, 45 * 38,
                                      [45 * 38]),
    "geometry, linear": (SAMPLES, dict(scale=2, interpolation="linear"), dict(scale=2.5), 0, 45 * 38, [45 * 38]),
    # A pan of 2 and -3 photo pixels draws the strips it uncovers only.
    "pan, linear": (SAMPLES, dict(scale=2, interpolation="linear"), dict(pan=(-1.0, 1.5)), 0,
                    2 * 38 + 3 * 43, [45 * 38]),
    "pan, point": (SAMPLES, dict(scale=2), dict(pan=(-1.0, 1.5)), 0, 0, [2 * 38, 3 * 43]),
    "pan, turned point": (SAMPLES, dict(scale=2, angle=90), dict(pan=(1.5, 0.0)), 0, 0, [3 * 45]),
    "no change": (SAMPLES, dict(scale=2, interpolation="linear"), dict(scale=2, level=None), 0, 0, []),
}


@pytest.mark.parametrize("data, first, change, prepares, resampled, rendered", WORK.values(), ids=WORK.keys())
def test_an_update_redoes_only_what_the_change_needs(photo, calls, data, first, change, prepares, resampled,
                                                     rendered):
    view = phomat.View(photo(45, 38), data, **first)
    for name in calls:
        del calls[name][:]
    view.update(**change)
    assert len(calls["prepare"]) == prepares
    assert area(calls["resample"]) == resampled
    assert [area([region]) for region in calls["render"]] == rendered


def test_update_without_arguments_reads_the_array_again(photo):
    values = SAMPLES.astype(np.float32)  # converted to int16 inside: a copy to refresh
    target, fresh = photo(31, 23), photo(31, 23)
    view = phomat.View(target, values, level=0, window=2000, scale=1)
    values[:5] = 700
    view.update()
    phomat.View(fresh, values, level=0, window=2000, scale=1)
    assert (shown(target) == shown(fresh)).all()


def test_an_update_takes_the_photos_new_size(photo):
    target, fresh = photo(20, 20), photo(30, 12)
    view = phomat.View(target, SAMPLES, interpolation="linear")
    target.configure(width=30, height=12)
    view.update(level=50)
    phomat.View(fresh, SAMPLES, level=50, interpolation="linear")
    assert shown(target).shape == (12, 30) and (shown(target) == shown(fresh)).all()
    assert view.scale == pytest.approx(12 / 23)


BAD_UPDATES = [
    ({"zoom": 2}, TypeError, r"update\(\) got an unexpected keyword argument 'zoom'$"),
    ({"scale": 0}, ValueError, r"^scale must be above 0, not 0.0$"),
    ({"scale": -2}, ValueError, r"^scale must be above 0"),
    ({"scale": "Fit"}, ValueError, r"^scale must be one of 'fit', not 'Fit'$"),
    ({"scale": math.nan}, ValueError, r"^scale must be finite, not nan$"),
    ({"angle": math.inf}, ValueError, r"^angle must be finite, not inf$"),
    ({"angle": "90"}, TypeError, r"^angle must be a real number, not str$"),
    ({"pan": (1,)}, ValueError, r"^pan must be a pair of numbers, not 1 values$"),
    ({"pan": ("a", 0)}, TypeError, r"^pan\[0\] must be a real number, not str$"),
    ({"mirror": "x"}, ValueError, r"^mirror must be one of 'h', 'v', 'hv', 'vh', not 'x'$"),
    ({"interpolation": "Linear"}, ValueError, r"^interpolation must be one of 'point', 'linear'"),
    ({"window": 0}, ValueError, r"^window must be above 0, not 0$"),
    ({"level": "high"}, TypeError, r"^level must be a real number, not str$"),
    ({"array": np.zeros((2, 2), bool)}, TypeError, r"^array has dtype bool"),
    ({"array": RGB}, ValueError, r"^level and window apply to gray arrays only"),
    ({"scale": 4, "mirror": "x"}, ValueError, r"^mirror must be one of"),
]


@pytest.mark.parametrize("change, error, message", BAD_UPDATES)
def test_a_bad_update_changes_nothing(photo, change, error, message):
    target = photo(40, 30)
    view = phomat.View(target, SAMPLES, level=10, window=900, scale=1.5, interpolation="linear")
    before = (phomat.to_array(target), view.level, view.window, view.scale, view.angle, view.pan, view.mirror,
              view.interpolation)
    with pytest.raises(error, match=message):
        view.update(**change)
    after = (phomat.to_array(target), view.level, view.window, view.scale, view.angle, view.pan, view.mirror,
             view.interpolation)
    assert (before[0] == after[0]).all() and before[1:] == after[1:]
    # And the view goes on from where it was.
    view.update(level=11)
    fresh = photo(40, 30)
    phomat.View(fresh, SAMPLES, level=11, window=900, scale=1.5, interpolation="linear")
    assert (shown(target) == shown(fresh)).all()


@pytest.mark.parametrize("array", [np.broadcast_to(np.int16(0), (65536, 16384)),
                                   np.broadcast_to(np.uint8(0), (32768, 21846, 3))], ids=["int16", "RGB"])
def test_arrays_of_2_to_the_31_bytes_are_refused(photo, array):
    with pytest.raises(ValueError, match=r"^array is too large: \d+ bytes, the limit is 2147483647$"):
        phomat.View(photo(4, 4), array)


def test_views_of_photos_that_cannot_take_them_are_refused(root, photo, other_root):
    with pytest.raises(ValueError, match=r"^photo '.*' is empty: give it a width and a height$"):
        phomat.View(photo(), SAMPLES)
    with pytest.raises(ValueError, match=r"^there is no photo named 'nothing' in this Tk interpreter$"):
        phomat.View("nothing", SAMPLES)
    with pytest.raises(ValueError, match="photo belongs to another Tk interpreter than master"):
        phomat.View(tkinter.PhotoImage(master=other_root, width=2, height=2), SAMPLES, master=root)
