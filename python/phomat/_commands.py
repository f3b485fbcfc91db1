"""The two Tcl commands, called with checked arguments."""

from __future__ import annotations

import os
import tkinter
from typing import Literal, Optional, Tuple, Union

from . import _checks
from _tkinter import TkappType

from ._interp import Photo, call, interpreter_for, photo_name

# Keep in step with the Tcl commands: the -pformat words of raw2image, and
# the -interpolation names (src/interpolation/interpolation_method.h) and
# -mirror words of transform.
PIXEL_FORMATS = ("i16", "rgb")
INTERPOLATIONS = ("point", "linear", "cubic-a", "cubic-b", "cubic-c")
MIRRORS = ("h", "v", "hv", "vh")

PixelFormat = Literal["i16", "rgb"]
Interpolation = Literal["point", "linear", "cubic-a", "cubic-b", "cubic-c"]
Mirror = Literal["h", "v", "hv", "vh"]

PathArgument = Union[str, bytes, os.PathLike]


def raw2image(photo: Photo, path: PathArgument, width: int, height: int,
              pformat: PixelFormat = "i16", level: int = 0, window: int = 1, *,
              master: Optional[tkinter.Misc] = None) -> None:
    """Shows a headerless raw file in *photo*.

    The file holds *width* x *height* samples row after row: signed 16-bit
    little-endian gray (``pformat="i16"``) or 8-bit R, G, B (``"rgb"``).
    Gray samples pass a window of centre *level* and width *window*: black
    below ``level - window/2``, white from about ``level + window/2``. The
    picture is scaled by the largest factor at which it fits the photo,
    centred, and every photo pixel becomes opaque; the photo keeps its size.

    *photo* is a :class:`tkinter.PhotoImage` or the name of a photo, which
    is looked up in *master*'s interpreter (default: the default root).

    Raises TypeError or ValueError for a bad argument, before anything is
    read; the OSError that Python's open would raise (FileNotFoundError,
    PermissionError, IsADirectoryError, with the path) for a file that
    cannot be read, before the command runs; and :class:`PhomatError` with
    the command's message when the photo cannot be used or the file is too
    short.
    """
    name = photo_name("photo", photo)
    path = _checks.path("path", path)
    width = _checks.integer("width", width, low=1)
    height = _checks.integer("height", height, low=1)
    pformat_word = _checks.word("pformat", pformat, PIXEL_FORMATS)
    level = _checks.integer("level", level)
    window = _checks.integer("window", window, low=1)
    tk = interpreter_for({"photo": photo}, master)
    _checks.readable(path)
    run_raw2image(tk, name, path, width, height, pformat_word, level, window)


def run_raw2image(tk: TkappType, name: str, path: str, width: int, height: int, pformat: str, level: int,
                  window: int) -> None:
    """The raw2image command on checked arguments."""
    call(tk, "::phomat::raw2image", name, "-file", path, "-width", width, "-height", height,
         "-pformat", pformat, "-wl", level, "-ww", window)


def transform(src: Photo, dst: Photo, scale: Union[float, Literal["fit"]] = 1.0,
              angle: float = 0.0, pan: Tuple[int, int] = (0, 0), mirror: Optional[Mirror] = None,
              interpolation: Interpolation = "point", *,
              master: Optional[tkinter.Misc] = None) -> None:
    """Resamples photo *src* into photo *dst* (which may be *src* itself).

    *scale* is destination pixels per source pixel, or ``"fit"`` for the
    largest scale at which the whole source fits *dst*; scaling and turning
    happen about the centres of both photos. A positive *angle* (degrees)
    turns the picture clockwise. *pan* (x, y) moves it by whole source
    pixels. *mirror* ``"h"``, ``"v"`` or ``"hv"`` flips the result about the
    destination centre. *interpolation* is one of :data:`INTERPOLATIONS`.
    Destination pixels that fall outside the source become transparent
    black. An empty *dst* first takes the size of *src*.

    Photos are PhotoImage objects or names, as for :func:`raw2image`.
    Raises TypeError or ValueError for a bad argument (a scale of 0
    included) and :class:`PhomatError` with the command's message when a
    photo cannot be used.
    """
    src_name = photo_name("src", src)
    dst_name = photo_name("dst", dst)
    if isinstance(scale, str):
        scale_word = _checks.word("scale", scale, ("fit",))
    else:
        scale_word = _checks.real("scale", scale)
        if float(scale_word) == 0.0:
            raise ValueError("scale must not be 0")
    angle_word = _checks.real("angle", angle)
    xpan, ypan = _checks.pair("pan", pan)
    mirror_words: Tuple[str, ...] = ()
    if mirror is not None:
        mirror_words = ("-mirror", _checks.word("mirror", mirror, MIRRORS))
    method = _checks.word("interpolation", interpolation, INTERPOLATIONS)
    tk = interpreter_for({"src": src, "dst": dst}, master)
    call(tk, "::phomat::transform", src_name, dst_name, "-scale", scale_word, "-angle", angle_word,
         "-xpan", xpan, "-ypan", ypan, *mirror_words, "-interpolation", method)
