"""show_array: a numpy array on a photo, through raw2image."""

from __future__ import annotations

import contextlib
import os
import tempfile
import tkinter
from typing import Any, Iterator, Optional, Tuple

from . import _checks, _commands
from ._interp import Photo, interpreter_for, photo_name

# Keep in step with kPhomatMaxImageBytes (src/tcl/photo_exchange.h): raw2image
# refuses pictures of this many bytes or more, and checking it here saves
# writing them first.
MAX_PICTURE_BYTES = 2 ** 31

# Whether memfd_create is tried; tests turn it off to reach the fallback.
use_memfd = hasattr(os, "memfd_create")


def show_array(photo: Photo, array: Any, level: int = 0, window: int = 1, *,
               master: Optional[tkinter.Misc] = None) -> None:
    """Shows a numpy array in *photo*, exactly as :func:`raw2image` shows
    a raw file of the same samples.

    *array* is 2-D with an integer dtype, shown as signed 16-bit gray
    through the window *level* / *window*; dtypes other than int16 are
    converted when every value fits int16, else ValueError. An H x W x 3
    uint8 array is shown as RGB (level and window do not apply). Any byte
    order, memory layout or view is accepted. The picture is scaled to fit
    the photo and centred, as by raw2image.

    The samples go to raw2image through an anonymous memory file, or when
    the system has none, a file in a private directory; either is gone when
    the call returns, whether it succeeds, fails or is interrupted.
    """
    name = photo_name("photo", photo)
    samples, pformat = _samples(array)
    level = _checks.integer("level", level)
    window = _checks.integer("window", window, low=1)
    tk = interpreter_for({"photo": photo}, master)
    height, width = samples.shape[:2]
    with _raw_file(samples) as path:
        _commands.run_raw2image(tk, name, path, width, height, pformat, level, window)


def _samples(array: Any) -> Tuple[Any, str]:
    """The array as C-ordered little-endian samples, and its pixel format."""
    import numpy as np

    a = np.asarray(array)
    if a.ndim == 3 and a.shape[2] == 3:
        if a.dtype != np.uint8:
            raise TypeError(f"an H x W x 3 array must be uint8, not {a.dtype}")
        target, pformat = np.dtype(np.uint8), "rgb"
    elif a.ndim == 2:
        if a.dtype.kind not in "iu":
            raise TypeError(f"array must have an integer dtype, not {a.dtype}")
        target, pformat = np.dtype("<i2"), "i16"
        info = np.iinfo(a.dtype)
        if (info.min < -32768 or info.max > 32767) and a.size:
            low, high = int(a.min()), int(a.max())
            if low < -32768 or high > 32767:
                raise ValueError(f"array values must fit int16 (-32768 to 32767), "
                                 f"found {low} to {high}")
    else:
        raise ValueError(f"array must be H x W (gray) or H x W x 3 (RGB), not shape {a.shape}")
    if a.shape[0] == 0 or a.shape[1] == 0:
        raise ValueError(f"array must not be empty, not shape {a.shape}")
    if a.size * target.itemsize >= MAX_PICTURE_BYTES:
        raise ValueError(f"array is too large: {a.size * target.itemsize} bytes, "
                         f"the limit is {MAX_PICTURE_BYTES - 1}")
    # One pass at most: conversion, byte order and layout together.
    return np.ascontiguousarray(a, dtype=target), pformat


def _write_all(fd: int, samples: Any) -> None:
    data = memoryview(samples).cast("B")
    while data:
        data = data[os.write(fd, data):]


@contextlib.contextmanager
def _raw_file(samples: Any) -> Iterator[str]:
    """A path holding the samples for the duration of the block."""
    if use_memfd:
        try:
            fd = os.memfd_create("phomat-samples", os.MFD_CLOEXEC)
        except OSError:
            fd = -1
        if fd >= 0:
            # The file has no name in any directory: it ends with the
            # descriptor, whatever happens to this process.
            try:
                path = f"/proc/self/fd/{fd}"
                if os.path.exists(path):
                    _write_all(fd, samples)
                    yield path
                    return
            finally:
                os.close(fd)
    with _private_file() as (fd, path):
        _write_all(fd, samples)
        yield path


def _shared_memory_dir() -> Optional[str]:
    """/dev/shm when it is a writable directory: no disk writes."""
    shm = "/dev/shm"
    return shm if os.path.isdir(shm) and os.access(shm, os.W_OK | os.X_OK) else None


@contextlib.contextmanager
def _private_file() -> Iterator[Tuple[int, str]]:
    """A new file in a new directory of mode 0700, removed with the directory."""
    directory = tempfile.mkdtemp(prefix="phomat-", dir=_shared_memory_dir())
    path = os.path.join(directory, "samples.raw")
    fd = -1
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        yield fd, path
    finally:
        if fd >= 0:
            os.close(fd)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)
        os.rmdir(directory)
