"""View against phomat-view: both follow one geometry (each source pixel on
its own square, the picture's centre at the view's, turned, mirrored and
panned about it), so the same picture with the same scale, angle, mirror and
pan gives the same pixels, at whole zooms with point sampling, in a photo
and in the viewer's PNG of a view of that size: the picture, and the black
around it (the viewer saves black there, View leaves gray and colour
pictures opaque black), also where pixel centres fall exactly on source
edges. Between whole zooms the viewer draws with whole pans on whole
pixels, within a quarter pixel of the view, and the two may differ by a
pixel along the picture's edges; that is not compared here."""
import os
import pathlib
import subprocess

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
np = pytest.importorskip("numpy", reason="python3-numpy is missing (Debian: apt-get install python3-numpy)")
import phomat  # noqa: E402

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
VIEWER = REPOSITORY / "viewer" / "phomat-view"
BUILD = pathlib.Path(os.environ.get("PHOMAT_BUILD_DIR", REPOSITORY / "build"))

# Coded pictures of 12 x 10: source pixel (i, j) is R 10 + 20 i, G 10 + 20 j,
# B 200 in colour, 10 + i + 12 j in gray (shown as that gray through level
# 127, window 255), so every shown pixel names the source pixel it came from
# and black is none. The sides differ, so a swap of the axes shows.
WIDTH, HEIGHT = 12, 10
COLUMNS, ROWS = np.meshgrid(np.arange(WIDTH), np.arange(HEIGHT))
RGB = np.dstack([10 + 20 * COLUMNS, 10 + 20 * ROWS, np.full_like(COLUMNS, 200)]).astype(np.uint8)
GRAY = (10 + COLUMNS + 12 * ROWS).astype(np.int16)
AS_THEY_ARE = dict(level=127, window=255)

# A view of 64 x 48: with even sides, a whole scale and a pan of whole
# screen pixels, every edge of a source pixel falls on an edge of the
# screen's, so no pixel centre lies on a border and the rule names one
# source pixel for each screen pixel. Odd sides and pans of half a screen
# pixel put every edge on pixel centres instead (ties), where the half-open
# squares decide.
VIEW_SIZE = (64, 48)


def viewer_png(tmp_path, picture, scale, angle, mirror, pan, view_size=VIEW_SIZE):
    """What phomat-view --png saves for the view, as H x W x 4 RGBA."""
    raw = tmp_path / "picture.raw"
    raw.write_bytes(picture.tobytes())
    png = tmp_path / "view.png"
    tclsh, environment = viewer_tclsh(tmp_path)
    command = [tclsh, str(VIEWER), "--png", str(png), "-size", "%dx%d" % view_size, "-scale", str(scale),
               "-angle", str(angle), "-xpan", str(pan[0]), "-ypan", str(pan[1]), "-interpolation", "point",
               "-width", str(WIDTH), "-height", str(HEIGHT)]
    if mirror:
        command += ["-mirror", mirror]
    if picture.ndim == 3:
        command += ["-pformat", "rgb", str(raw)]
    else:
        command += ["-pformat", "i16", "-wl", "127", "-ww", "255", str(raw)]
    done = subprocess.run(command, env=environment, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    return png


def viewer_tclsh(tmp_path):
    """The tclsh to run the viewer with, and its environment: the build's
    own in a sanitizer build (its runtime linked in; one preloaded would
    reach the programs the viewer starts), else the system's."""
    environment = dict(os.environ, TCLLIBPATH=str(BUILD), TMPDIR=str(tmp_path))
    sanitizer_tclsh = BUILD / "sanitize-bin" / "tclsh8.6"
    if sanitizer_tclsh.exists():
        environment.pop("LD_PRELOAD", None)
        return str(sanitizer_tclsh), environment
    return "tclsh8.6", environment


def view_pixels(photo, picture, scale, angle, mirror, pan, view_size=VIEW_SIZE):
    target = photo(*view_size)
    window = AS_THEY_ARE if picture.ndim == 2 else {}
    phomat.View(target, picture, scale=scale, angle=angle, pan=pan, mirror=mirror, interpolation="point", **window)
    return phomat.to_array(target)


def png_pixels(root, png):
    image = tkinter.PhotoImage(master=root, file=str(png))
    try:
        return phomat.to_array(image)
    finally:
        del image


def differences(viewer, view, picture):
    """Where the two differ: (x, y, viewer's RGBA, View's RGBA) of the first
    few pixels inside the picture (shown by either) and outside it."""
    inside = shows_picture(viewer, picture) | shows_picture(view, picture)
    differ = (viewer != view).any(axis=2)
    found = {}
    for name, where in (("inside", differ & inside), ("outside", differ & ~inside)):
        found[name] = [(int(x), int(y), viewer[y, x].tolist(), view[y, x].tolist())
                       for y, x in zip(*np.nonzero(where))][:4]
    return found


def shows_picture(pixels, picture):
    if picture.ndim == 3:
        return pixels[..., 2] == 200
    return pixels[..., 0] >= 10


CASES = [(scale, angle, mirror, (0, 0))
         for scale in (1, 3) for angle in (0, 90, 180, 270) for mirror in (None, "h", "v", "hv")]
CASES += [(2, 0, None, (0.5, -1.5)), (2, 90, "h", (2.5, 1)), (3, 270, "v", (-2, 1)), (1, 180, "hv", (7, -4)),
          (4, 90, None, (-1.25, 0.75))]


@pytest.mark.parametrize("scale, angle, mirror, pan", CASES)
def test_colour_pixels_match_the_viewer(root, photo, tmp_path, scale, angle, mirror, pan):
    viewer = png_pixels(root, viewer_png(tmp_path, RGB, scale, angle, mirror, pan))
    view = view_pixels(photo, RGB, scale, angle, mirror, pan)
    assert shows_picture(view, RGB).sum() > 100, "the picture should be in view"
    assert differences(viewer, view, RGB) == {"inside": [], "outside": []}


# Ties: odd margins, or pans of half a screen pixel.
TIES = [((65, 48), 1, 0, None, (0, 0)), ((64, 49), 2, 90, "h", (0, 0)), ((64, 48), 1, 0, None, (0.5, -0.5)),
        ((64, 48), 2, 180, None, (0.25, 0)), ((63, 47), 3, 270, "hv", (0, 0)), ((65, 47), 1, 90, "v", (1.5, 0))]


@pytest.mark.parametrize("view_size, scale, angle, mirror, pan", TIES)
def test_where_centres_fall_on_edges_both_take_the_pixel_after(root, photo, tmp_path, view_size, scale, angle,
                                                               mirror, pan):
    viewer = png_pixels(root, viewer_png(tmp_path, RGB, scale, angle, mirror, pan, view_size))
    view = view_pixels(photo, RGB, scale, angle, mirror, pan, view_size)
    assert differences(viewer, view, RGB) == {"inside": [], "outside": []}


@pytest.mark.parametrize("scale, angle, mirror, pan", [(3, 0, "hv", (0, 0)), (1, 90, None, (3, -2)),
                                                       (2, 180, "v", (0.5, 0)), (3, 270, "h", (1, 1))])
def test_gray_pixels_match_the_viewer(root, photo, tmp_path, scale, angle, mirror, pan):
    viewer = png_pixels(root, viewer_png(tmp_path, GRAY, scale, angle, mirror, pan))
    view = view_pixels(photo, GRAY, scale, angle, mirror, pan)
    assert len(np.unique(view[..., 0])) > 100, "each source pixel should show its own gray"
    assert differences(viewer, view, GRAY) == {"inside": [], "outside": []}
