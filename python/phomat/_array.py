"""show_array and to_array: numpy arrays into photos and back, straight from
and into the array's memory."""

from __future__ import annotations

import tkinter
from typing import Any, Optional

from . import _native, _picture, _window
from ._interp import Photo, interpreter_for, photo_name


def show_array(photo: Photo, array: Any, level: Optional[Any] = None, window: Optional[Any] = None, *,
               master: Optional[tkinter.Misc] = None) -> None:
    """Shows a numpy array in *photo*, scaled to fit and centred, by point
    sampling, as :func:`raw2image` shows a raw file.

    *array* is H x W gray samples of any integer or floating dtype, or
    H x W x 3 uint8 RGB, or H x W x 4 uint8 RGBA (shown on its alpha, as Tk
    shows a photo with alpha; pixels of the photo outside the picture are
    transparent then). Any byte order, memory layout or view is taken.
    Masked arrays and bool, object or complex dtypes are refused with a
    TypeError that says what to convert.

    Gray samples pass the window of centre *level* and width *window*, the
    manual's formula evaluated on real numbers: with lower = level -
    floor(window / 2), a sample v below lower is black, from lower on gray
    min(255, trunc(255 / window x (v - lower))) and from level + window on
    white; below a window of 2 the ramp starts at the level itself (the
    floor is 0), so a window of the range 0 to 1 is level 0, window 1.
    NaN samples are black; -inf and +inf are the window's ends, black
    and white. level and window may be any real numbers (window above 0):
    Python and numpy numbers, pydicom's DSfloat, DSdecimal and IS; a
    sequence such as a pydicom MultiValue uses its first value. Samples
    that are all integers of int16's range, with an integer level and
    window, give exactly the pixels of raw2image on a raw file of them
    (floating arrays of integer values too).

    ``None`` (the default) for either takes it from the auto window: for
    uint8 gray level 127 and window 255, which show the values unchanged
    (0 black, 255 white); otherwise the window from the 1st to the 99th
    percentile of the finite samples, ranked as phomat-view ranks them.
    level and window do not apply to colour: giving one is a ValueError.

    The samples are read where the array keeps them and reach the photo
    with no copy on the way but the resampling itself (arrays whose layout
    the core cannot read as it is are converted first). This runs on the
    thread that created the Tk interpreter only; from another thread it
    raises RuntimeError.

    Raises ValueError for an unknown photo (naming it) and for an array or
    value that cannot be shown, and :class:`PhomatError` with Tk's message
    when Tk refuses the pixels.
    """
    name = photo_name("photo", photo)
    picture = _picture.picture(array)
    if picture.kind == _picture.GRAY:
        level, window = _window.resolve(picture.array, level, window)
        described = _window.window(level, window, exact_samples=True)
    else:
        if level is not None or window is not None:
            raise ValueError("level and window apply to gray arrays only, not to RGB or RGBA")
        described = _native.Window(exact=0, level32=0, width32=1, level=0.0, width=1.0)
    tk = interpreter_for({"photo": photo}, master, load=False)
    _native.show(tk, name, picture.samples, described)


def to_array(photo: Photo, *, master: Optional[tkinter.Misc] = None) -> Any:
    """The photo's pixels as a new H x W x 4 uint8 numpy array of R, G, B, A
    (alpha 0 where the photo is transparent), copied from Tk's storage in
    one pass. Photos are PhotoImage objects or names, as for
    :func:`show_array`; the same thread rule and errors apply."""
    import numpy as np

    name = photo_name("photo", photo)
    tk = interpreter_for({"photo": photo}, master, load=False)
    width, height = _native.photo_size(tk, name)
    pixels = np.empty((height, width, 4), np.uint8)
    _native.read(tk, name, pixels)
    return pixels
