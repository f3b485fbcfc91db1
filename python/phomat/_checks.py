"""Checks of call arguments, done in Python before any Tcl call.

The Tcl commands read numbers with strtol and strtod and skip words they do
not know; these checks reject what those rules would turn silently into
something else.
"""

from __future__ import annotations

import errno
import math
import numbers
import os
import stat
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


def finite(argument: str, value: Any) -> float:
    """A finite real number (numpy numbers too)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{argument} must be a real number, not {type(value).__name__}")
    try:
        number = float(value)
    except OverflowError:
        number = math.inf
    if not math.isfinite(number):
        raise ValueError(f"{argument} must be finite, not {value}")
    return number


def real(argument: str, value: Any) -> str:
    """A finite real number, as the word that strtod reads back exactly."""
    return repr(finite(argument, value))


def _two(argument: str, value: Any, what: str) -> Sequence[Any]:
    """value as a sequence of two items (a pair of what), else the error."""
    if isinstance(value, (str, bytes)) or not isinstance(value, Sequence):
        raise TypeError(f"{argument} must be a pair of {what}, not {type(value).__name__}")
    if len(value) != 2:
        raise ValueError(f"{argument} must be a pair of {what}, not {len(value)} values")
    return value


def real_pair(argument: str, value: Any) -> Tuple[float, float]:
    """Two finite real numbers, such as a pan (x, y) with fractions."""
    x, y = _two(argument, value, "numbers")
    return (finite(f"{argument}[0]", x), finite(f"{argument}[1]", y))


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
    x, y = _two(argument, value, "integers")
    return (integer(f"{argument}[0]", x), integer(f"{argument}[1]", y))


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


def readable(path: str) -> None:
    """Raises the OSError that open(path, "rb") would raise, with the path.

    Opened without blocking and closed at once: a FIFO then waits for no
    writer here (the command's own open does), and takes none away.
    """
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        is_directory = stat.S_ISDIR(os.fstat(fd).st_mode)
    finally:
        os.close(fd)
    if is_directory:
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
