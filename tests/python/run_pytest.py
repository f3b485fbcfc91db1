#!/usr/bin/python3
"""Runs pytest on the given arguments, for ctest. Prints a line starting with
SKIPPED (which ctest reports as skipped) and exits 0 when pytest or tkinter
is missing; any other missing module fails the tests that need it."""
import sys

try:
    import pytest
except ImportError:
    print("SKIPPED: python3-pytest is missing (Debian: apt-get install python3-pytest)")
    sys.exit(0)
try:
    import tkinter  # noqa: F401
except ImportError:
    print("SKIPPED: python3-tk is missing (Debian: apt-get install python3-tk)")
    sys.exit(0)

sys.exit(pytest.main(sys.argv[1:]))
