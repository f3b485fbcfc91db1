"""Arrays as the native library reads them: what is accepted, what is
refused with what advice, and the description handed over."""

from __future__ import annotations

from typing import Any

from . import _native

# Keep in step with Image::kMaxBytes (src/image/image.h): the core takes no
# image of this many bytes or more.
MAX_PICTURE_BYTES = 2 ** 31

GRAY, RGB, RGBA = "gray", "rgb", "rgba"

# What to do with dtypes that hold no samples, by numpy's dtype kind.
_REFUSED_KINDS = {
    "b": "convert it first, for example with array.astype(np.uint8)",
    "O": "convert it to a numeric dtype first, for example with array.astype(np.float64)",
    "c": "take a real part first, for example np.abs(array) or array.real",
}


class Picture:
    """A 2-D array ready for the library: gray samples of an integer or
    floating dtype (H x W), or uint8 RGB (H x W x 3) or RGBA (H x W x 4)."""

    def __init__(self, original: Any, array: Any, kind: str) -> None:
        self.original = original  # the caller's array as numpy sees it: values are read from it
        self.array = array        # what the library reads; kept alive as long as the picture
        self.kind = kind          # GRAY, RGB or RGBA
        self.height, self.width = (int(n) for n in array.shape[:2])
        if kind == GRAY:
            row_stride, column_stride = array.strides
            channels, sample_type = 1, _native.SAMPLE_TYPES[array.dtype.str]
        else:
            row_stride, column_stride = array.strides[:2]
            channels, sample_type = array.shape[2], _native.SAMPLE_TYPES["|u1"]
        self.samples = _native.Samples(
            data=array.ctypes.data, rows=self.height, columns=self.width, row_stride=row_stride,
            column_stride=column_stride, type=sample_type, channels=channels)



def picture(array: Any) -> Picture:
    """The array as a Picture; TypeError or ValueError saying what to change."""
    import numpy as np

    if isinstance(array, np.ma.MaskedArray):
        raise TypeError("array is a masked array: fill its masked samples first, for example with "
                        "array.filled(0), or array.filled(np.nan) for a floating array (NaN shows black)")
    original = np.asarray(array)
    kind = original.dtype.kind
    if kind in _REFUSED_KINDS:
        raise TypeError(f"array has dtype {original.dtype}: {_REFUSED_KINDS[kind]}")
    if kind not in "iuf":
        raise TypeError(f"array has dtype {original.dtype}, which holds no samples: convert it to a numeric "
                        "dtype first with array.astype(...)")
    a = original
    if a.ndim in (2, 3) and a.shape[0] and a.shape[1]:
        # Before any conversion: what the core makes of the samples, int16
        # (or their grays) or the colour bytes, must stay below its limit.
        size = a.shape[0] * a.shape[1] * (2 if a.ndim == 2 else a.shape[2])
        if size >= MAX_PICTURE_BYTES:
            raise ValueError(f"array is too large: {size} bytes, the limit is {MAX_PICTURE_BYTES - 1}")
    if a.ndim == 2:
        if kind == "f" and a.dtype.itemsize > 8:
            raise TypeError(f"array has dtype {a.dtype}: convert it first with array.astype(np.float64)")
        if kind == "f" and a.dtype.itemsize < 4:
            a = a.astype(np.float32)  # float16, exactly
        elif not a.dtype.isnative:
            a = a.astype(a.dtype.newbyteorder("="))
        shown = GRAY
    elif a.ndim == 3 and a.shape[2] in (3, 4):
        if a.dtype != np.uint8:
            raise TypeError(f"an H x W x {a.shape[2]} array must be uint8, not {a.dtype}")
        a = np.ascontiguousarray(a)
        shown = RGB if a.shape[2] == 3 else RGBA
    else:
        raise ValueError(f"array must be H x W (gray), H x W x 3 (RGB) or H x W x 4 (RGBA), not shape {a.shape}")
    if a.shape[0] == 0 or a.shape[1] == 0:
        raise ValueError(f"array must not be empty, not shape {a.shape}")
    return Picture(original, a, shown)
