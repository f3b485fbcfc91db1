"""The window of gray samples: level and width as callers give them (Python,
numpy and pydicom numbers, a DICOM multi-value), and the auto window."""

from __future__ import annotations

import decimal
import math
import numbers
from typing import Any, Optional, Sequence, Tuple, Union

from . import _native

Number = Union[int, float]

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1


def number(argument: str, value: Any) -> Number:
    """A finite real number: an int when its value is an integer (so that an
    integer level and width can take raw2image's table), else a float.

    Takes int, float, numpy numbers, decimal.Decimal and fractions, and so
    pydicom's IS, DSfloat and DSdecimal. A sequence (a pydicom MultiValue,
    a tuple, a list) stands for its first value, as DICOM viewers read a
    window attribute with several values.
    """
    if isinstance(value, Sequence) and not isinstance(value, (str, bytes)):
        if len(value) == 0:
            raise ValueError(f"{argument} is an empty sequence")
        value = value[0]
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, decimal.Decimal)):
        raise TypeError(f"{argument} must be a real number, not {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        try:
            float(int(value))  # the native side takes it as a double too
        except OverflowError:
            raise ValueError(f"{argument} lies beyond the range of a double") from None
        return int(value)
    if isinstance(value, decimal.Decimal):
        if not value.is_finite():
            raise ValueError(f"{argument} must be finite, not {value}")
        if value == value.to_integral_value():
            return int(value)
    try:
        real = float(value)
    except OverflowError:
        raise ValueError(f"{argument} must be finite, not {value}") from None
    if not math.isfinite(real):
        raise ValueError(f"{argument} must be finite, not {real}")
    return int(real) if real.is_integer() else real


def width_number(argument: str, value: Any) -> Number:
    """A window width: a number above 0."""
    width = number(argument, value)
    if width <= 0:
        raise ValueError(f"{argument} must be above 0, not {width}")
    return width


def window(level: Number, width: Number, exact_samples: bool) -> _native.Window:
    """The window for the native library. exact: raw2image's table serves,
    since level and width are integers of 32 bits and the samples integers
    of int16's range."""
    exact = (exact_samples and isinstance(level, int) and isinstance(width, int)
             and INT32_MIN <= level <= INT32_MAX and width <= INT32_MAX)
    try:
        level_real, width_real = float(level), float(width)
    except OverflowError:
        raise ValueError("level and window must be finite") from None
    return _native.Window(exact=int(exact), level32=level if exact else 0, width32=width if exact else 1,
                          level=level_real, width=width_real)


def auto(samples: Any) -> Tuple[Number, Number]:
    """(level, width) of the auto window of a 2-D numpy array.

    uint8: level 127 and width 255, which show the values unchanged. Else
    the window from the 1st to the 99th percentile of the finite samples,
    ranked as phomat-view ranks them: with n - 1 the last index of the
    sorted samples, ranks int(0.01 (n - 1)) and ceil(0.99 (n - 1)), lo and
    hi. The ramp then starts at lo and reaches white at hi (a width of 1
    when they are equal). No finite sample: level 0, width 1.
    """
    import numpy as np

    if samples.dtype == np.uint8:
        return 127, 255
    flat = samples.reshape(-1)
    if samples.dtype.kind == "f":
        flat = flat[np.isfinite(flat)]
    if flat.size == 0:
        return 0, 1
    last = flat.size - 1
    ranks = [int(0.01 * last), int(math.ceil(0.99 * last))]
    lo_value, hi_value = np.partition(flat, ranks)[ranks]
    lo, hi = number("the auto window's low end", lo_value.item()), number("its high end", hi_value.item())
    width: Number = hi - lo if hi > lo else 1
    # The formula's ramp starts at level - floor(width / 2): at lo.
    return lo + math.floor(width / 2), width


def resolve(samples: Any, level: Optional[Any], width: Optional[Any]) -> Tuple[Number, Number]:
    """level and window as numbers; None takes the auto window's value."""
    given_level = None if level is None else number("level", level)
    given_width = None if width is None else width_number("window", width)
    if given_level is None or given_width is None:
        auto_level, auto_width = auto(samples)
        if given_level is None:
            given_level = number("the auto window's level", auto_level)
        if given_width is None:
            given_width = width_number("the auto window's width", auto_width)
    return given_level, given_width
