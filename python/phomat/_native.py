"""The package's native library, libphomat_python.so, through ctypes.

Keep in step with src/python/python_api.h: the structures field by field,
the codes and the functions' signatures. The library is loaded with
ctypes.PyDLL, which keeps the GIL for the whole call: the array a call reads
cannot be freed or changed by other Python threads meanwhile.
"""

from __future__ import annotations

import ctypes
import os
import threading
from typing import Any, Optional, Tuple

from _tkinter import TkappType

from ._interp import PhomatError

LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libphomat_python.so")

# PhomatPyStatus
OK = 0
WRONG_THREAD = 1
NO_PHOTO = 2
TCL_ERROR = 3
NO_MEMORY = 4
PHOTO_RESIZED = 5
NOT_EXACT = 6
INTERNAL = 7

# PhomatPySampleType, by numpy's dtype.str in the machine's byte order.
SAMPLE_TYPES = {
    "|i1": 1, "|u1": 2, "<i2": 3, "<u2": 4, "<i4": 5, "<u4": 6, "<i8": 7, "<u8": 8, "<f4": 9, "<f8": 10,
}

# PhomatPyPrepared
PREPARE_I16 = 1
PREPARE_GRAY_I16 = 2

# PhomatPySourceFormat
SOURCE_I16 = 1
SOURCE_RGB = 2
SOURCE_RGBA = 3
SOURCE_RESAMPLED = 4

# PhomatPyTargetFormat: also the bytes of a target pixel.
TARGET_GRAY = 1
TARGET_RGBA = 4

MESSAGE_SIZE = 512


class Samples(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("rows", ctypes.c_int64), ("columns", ctypes.c_int64),
                ("row_stride", ctypes.c_int64), ("column_stride", ctypes.c_int64), ("type", ctypes.c_int32),
                ("channels", ctypes.c_int32)]


class Window(ctypes.Structure):
    _fields_ = [("exact", ctypes.c_int32), ("level32", ctypes.c_int32), ("width32", ctypes.c_int32),
                ("level", ctypes.c_double), ("width", ctypes.c_double)]


class Source(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("format", ctypes.c_int32), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("window", Window)]


class Mapping(ctypes.Structure):
    _fields_ = [("m", ctypes.c_double * 6), ("method", ctypes.c_int32), ("x0", ctypes.c_int32),
                ("y0", ctypes.c_int32), ("x1", ctypes.c_int32), ("y1", ctypes.c_int32),
                ("picture_width", ctypes.c_int32), ("picture_height", ctypes.c_int32)]


class Target(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("format", ctypes.c_int32), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("opaque", ctypes.c_int32), ("outside", ctypes.c_uint32)]


_P = ctypes.POINTER
# Name -> (argument types); every function returns a PhomatPyStatus.
FUNCTIONS = {
    "phomat_py_show": [ctypes.c_void_p, ctypes.c_char_p, _P(Samples), _P(Window), ctypes.c_char_p, ctypes.c_size_t],
    "phomat_py_prepare": [_P(Samples), _P(Window), ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p,
                          ctypes.c_size_t],
    "phomat_py_resample": [_P(Source), _P(Mapping), ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p,
                           ctypes.c_size_t],
    "phomat_py_render": [ctypes.c_void_p, ctypes.c_char_p, _P(Source), _P(Mapping), _P(Target), ctypes.c_int32,
                         ctypes.c_char_p, ctypes.c_size_t],
    "phomat_py_photo_size": [ctypes.c_void_p, ctypes.c_char_p, _P(ctypes.c_int32), _P(ctypes.c_int32),
                             ctypes.c_char_p, ctypes.c_size_t],
    "phomat_py_read": [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32,
                       ctypes.c_char_p, ctypes.c_size_t],
}

_library: Optional[ctypes.PyDLL] = None


def library() -> ctypes.PyDLL:
    """The loaded library, its functions declared (loaded on first use)."""
    global _library
    if _library is None:
        if not os.path.isfile(LIBRARY):
            raise PhomatError(f"the native library is missing: {LIBRARY}: phomat was not installed from a build")
        loaded = ctypes.PyDLL(LIBRARY)
        for name, arguments in FUNCTIONS.items():
            function = getattr(loaded, name)
            function.argtypes = arguments
            function.restype = ctypes.c_int
        _library = loaded
    return _library


def _raise(status: int, message: bytes, photo: str) -> None:
    text = message.decode("utf-8", "replace")
    if status == WRONG_THREAD:
        raise RuntimeError(
            f"phomat was called from thread {threading.current_thread().name!r}, but a Tk interpreter may only "
            "be used from the thread that created it: call phomat there (another thread can hand it the work, "
            "for example through a queue that the Tk thread polls with after())")
    if status == NO_PHOTO:
        raise ValueError(f"there is no photo named {photo!r} in this Tk interpreter")
    if status == TCL_ERROR:
        raise PhomatError(text)
    if status == NO_MEMORY:
        raise MemoryError("phomat: not enough memory")
    raise RuntimeError(text or f"phomat: status {status}")


def _name(photo: str) -> bytes:
    return photo.encode("utf-8")


def _address(tk: TkappType) -> int:
    """The Tcl_Interp pointer of a tkinter interpreter."""
    return int(tk.interpaddr())  # type: ignore[no-untyped-call]


def show(tk: TkappType, photo: str, samples: Samples, window: Window) -> None:
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    status = library().phomat_py_show(_address(tk), _name(photo), ctypes.byref(samples), ctypes.byref(window),
                                      message, MESSAGE_SIZE)
    if status != OK:
        _raise(status, message.value, photo)


def prepare(samples: Samples, window: Window, prepared: int, out: Any) -> bool:
    """Fills the array out as asked; False when PREPARE_I16 meets a sample
    that is no integer of int16's range."""
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    status = library().phomat_py_prepare(ctypes.byref(samples), ctypes.byref(window), prepared, out.ctypes.data,
                                         message, MESSAGE_SIZE)
    if status == NOT_EXACT:
        return False
    if status != OK:
        _raise(status, message.value, "")
    return True


def resample(source: Source, mapping: Mapping, out: Any) -> None:
    """The mapping's region of out (a C-ordered H x W int16 array) resampled
    from the I16 source."""
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    height, width = out.shape
    status = library().phomat_py_resample(ctypes.byref(source), ctypes.byref(mapping), out.ctypes.data, width,
                                          height, message, MESSAGE_SIZE)
    if status != OK:
        _raise(status, message.value, "")


def render(tk: TkappType, photo: str, source: Source, mapping: Mapping, target: Target, put: bool) -> None:
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    status = library().phomat_py_render(_address(tk), _name(photo), ctypes.byref(source), ctypes.byref(mapping),
                                        ctypes.byref(target), int(put), message, MESSAGE_SIZE)
    if status == PHOTO_RESIZED:
        raise RuntimeError(f"photo {photo!r} changed its size during the drawing")
    if status != OK:
        _raise(status, message.value, photo)


def photo_size(tk: TkappType, photo: str) -> Tuple[int, int]:
    """(width, height) of the photo."""
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    width, height = ctypes.c_int32(), ctypes.c_int32()
    status = library().phomat_py_photo_size(_address(tk), _name(photo), ctypes.byref(width),
                                            ctypes.byref(height), message, MESSAGE_SIZE)
    if status != OK:
        _raise(status, message.value, photo)
    return width.value, height.value


def read(tk: TkappType, photo: str, out: Any) -> None:
    """The photo's pixels into out, a C-ordered H x W x 4 uint8 array."""
    message = ctypes.create_string_buffer(MESSAGE_SIZE)
    height, width = out.shape[:2]
    status = library().phomat_py_read(_address(tk), _name(photo), out.ctypes.data, width, height, message,
                                      MESSAGE_SIZE)
    if status == PHOTO_RESIZED:
        raise RuntimeError(f"photo {photo!r} changed its size during the reading")
    if status != OK:
        _raise(status, message.value, photo)
