"""Checks of call arguments, done in Python before any Tcl call.

The Tcl commands read numbers with strtol and strtod and skip words they do
not know; these checks reject what those rules would turn silently into
something else.
"""

from __future__ import annotations

import math
import numbers
import os
from typing import Any, Sequence, Tuple

INT32_MIN = -(2 ** 31)
INT32_MAX = 2 ** 31 - 1


def integer(argument: str, value: Any, low: int = INT32_MIN, high: int = INT32_MAX) -> int:
    """An int (numpy integers too) within [low, high]."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{argument} must be an integer, not {type(value).__name__}")
    number = int(value)
    if number < low:
        raise ValueError(f"{argument} must be at least {low}, not {number}")
    if number > high:
        raise ValueError(f"{argument} must be at most {high}, not {number}")
    return number


def real(argument: str, value: Any) -> str:
    """A finite real number, as the word that strtod reads back exactly."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{argument} must be a real number, not {type(value).__name__}")
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{argument} must be finite, not {value}")
    return repr(value)


def word(argument: str, value: Any, choices: Sequence[str]) -> str:
    """One of the words a command accepts, compared exactly."""
    if not isinstance(value, str):
        raise TypeError(f"{argument} must be a str, not {type(value).__name__}")
    if value not in choices:
        listed = ", ".join(repr(choice) for choice in choices)
        raise ValueError(f"{argument} must be one of {listed}, not {value!r}")
    return value


def pair(argument: str, value: Any) -> Tuple[int, int]:
    """Two integers, such as a pan (x, y)."""
    if isinstance(value, (str, bytes)) or not isinstance(value, Sequence):
        raise TypeError(f"{argument} must be a pair of integers, not {type(value).__name__}")
    if len(value) != 2:
        raise ValueError(f"{argument} must be a pair of integers, not {len(value)} values")
    return (integer(f"{argument}[0]", value[0]), integer(f"{argument}[1]", value[1]))


def path(argument: str, value: Any) -> str:
    """A file name that reaches the command's open() unchanged."""
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{argument} must be a str, bytes or os.PathLike, not {type(value).__name__}")
    name = os.fsdecode(value)
    if "\0" in name:
        raise ValueError(f"{argument} must not contain a null character")
    if not name:
        raise ValueError(f"{argument} must not be empty")
    try:
        # Tcl hands the command the name in UTF-8; a name that is not valid
        # text (bytes kept as surrogates) would open some other file or none.
        name.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{argument} is not valid UTF-8 text: {name!r}") from None
    return name
