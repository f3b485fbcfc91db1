"""show_array: a numpy array on a photo, through raw2image."""

from __future__ import annotations

import contextlib
import ctypes
import fcntl
import mmap
import os
import tempfile
import tkinter
from typing import Any, Iterator, Optional, Tuple

from . import _checks, _commands
from ._interp import Photo, interpreter_for, photo_name

# Keep in step with Image::kMaxBytes (src/image/image.h): raw2image
# refuses pictures of this many bytes or more, and checking it here saves
# writing them first.
MAX_PICTURE_BYTES = 2 ** 31

# The ways of handing samples over, tried in this order where they can hold
# them; tests turn the first ones off to reach the others.
use_pipe = True
use_memfd = hasattr(os, "memfd_create")

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)


def show_array(photo: Photo, array: Any, level: int = 0, window: int = 1, *,
               master: Optional[tkinter.Misc] = None) -> None:
    """Shows a numpy array in *photo*, exactly as :func:`raw2image` shows
    a raw file of the same samples.

    *array* is 2-D with an integer dtype, shown as signed 16-bit gray
    through the window *level* / *window*; dtypes other than int16 are
    converted when every value fits int16, else ValueError. An H x W x 3
    uint8 array is shown as RGB (level and window do not apply). A 2-D
    uint8 array is gray samples like any other: ``level=127, window=255``
    shows its values unchanged. Any byte
    order, memory layout or view is accepted. The picture is scaled to fit
    the photo and centred, as by raw2image.

    The samples go to raw2image through a pipe when they fit in one, else
    through an anonymous memory file, or where the system has neither, a
    file in a private directory (mode 0700, in /dev/shm when it can); each
    is gone when the call returns, whether it succeeds, fails or is
    interrupted. The pipe reads the array's own memory, so no other thread
    may change the array while the call runs.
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
        target: Any = np.dtype(np.uint8)
        pformat = "rgb"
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
    # Neither a pipe nor a memory file has a name in any directory: they end
    # with their descriptors, whatever happens to this process. A pipe is
    # the cheaper of the two (no page cache), but nothing reads it while it
    # is written, so it serves only samples that fit its buffer.
    if use_pipe:
        with _filled_pipe(samples) as fd:
            if fd >= 0:
                yield f"/proc/self/fd/{fd}"
                return
    if use_memfd:
        with _memory_file(samples) as fd:
            if fd >= 0:
                yield f"/proc/self/fd/{fd}"
                return
    with _private_file() as (fd, path):
        _write_all(fd, samples)
        yield path


class _IoVec(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("length", ctypes.c_size_t)]


def _vmsplice() -> Any:
    """libc's vmsplice, or None."""
    try:
        function = ctypes.CDLL(None, use_errno=True).vmsplice
    except (OSError, AttributeError):
        return None
    function.argtypes = [ctypes.c_int, ctypes.POINTER(_IoVec), ctypes.c_ulong, ctypes.c_uint]
    function.restype = ctypes.c_ssize_t
    return function


_VMSPLICE = _vmsplice()


def _pages_spanned(samples: Any) -> int:
    start, size = int(samples.ctypes.data), int(samples.nbytes)
    return (start + size - 1) // mmap.PAGESIZE - start // mmap.PAGESIZE + 1


def _splice_all(fd: int, samples: Any) -> None:
    """Puts the samples into the pipe. vmsplice lends the pipe the array's
    own pages instead of copying them (a copy costs more than the read);
    they must stay as they are until read, which the call ensures: nothing
    runs between this and the command's read."""
    if _VMSPLICE is None:
        _write_all(fd, samples)
        return
    start, size, done = samples.ctypes.data, samples.nbytes, 0
    while done < size:
        vector = _IoVec(start + done, size - done)
        count = _VMSPLICE(fd, ctypes.byref(vector), 1, 0)
        if count <= 0:
            error = ctypes.get_errno()
            raise OSError(error, os.strerror(error))
        done += count


def _proc_fd_usable(fd: int) -> bool:
    return os.path.exists(f"/proc/self/fd/{fd}")


@contextlib.contextmanager
def _filled_pipe(samples: Any) -> Iterator[int]:
    """The read end of a pipe holding all samples, its write end closed so
    that a reader meets the end of the data instead of waiting; -1 when no
    pipe here can hold them."""
    read_end = write_end = -1
    try:
        usable = False
        try:
            read_end, write_end = os.pipe2(os.O_CLOEXEC | os.O_NONBLOCK)
            # A spliced page takes a whole slot of the pipe, partly filled
            # at either end of the array.
            size = _pages_spanned(samples) * mmap.PAGESIZE
            if fcntl.fcntl(write_end, F_GETPIPE_SZ) < size:
                fcntl.fcntl(write_end, F_SETPIPE_SZ, size)
            if fcntl.fcntl(write_end, F_GETPIPE_SZ) >= size and _proc_fd_usable(read_end):
                _splice_all(write_end, samples)
                os.close(write_end)
                write_end = -1
                # The command reads with blocking calls; its data is all there.
                os.set_blocking(read_end, True)
                usable = True
        except OSError:
            pass  # larger than a pipe may grow (pipe-max-size), or no pipes here
        yield read_end if usable else -1
    finally:
        for fd in (write_end, read_end):
            if fd >= 0:
                os.close(fd)


@contextlib.contextmanager
def _memory_file(samples: Any) -> Iterator[int]:
    """An anonymous memory file holding the samples; -1 when there is none."""
    try:
        fd = os.memfd_create("phomat-samples", os.MFD_CLOEXEC)
    except OSError:
        fd = -1
    try:
        if fd >= 0 and _proc_fd_usable(fd):
            _write_all(fd, samples)
            yield fd
        else:
            yield -1
    finally:
        if fd >= 0:
            os.close(fd)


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
