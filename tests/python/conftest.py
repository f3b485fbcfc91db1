"""Fixtures of the Python package's tests: an X display of their own, one Tk
root for the session, and photos of it.

The package under test is the one on sys.path: ctest puts the staged copy
of the build directory (BUILD/python) there through PYTHONPATH.
"""
import pytest

from xdisplay import x_display

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")


@pytest.fixture(scope="session", autouse=True)
def display():
    """A private Xvfb whatever DISPLAY says (PHOMAT_TEST_DISPLAY names one to
    use instead); its display name."""
    with x_display() as name:
        yield name


@pytest.fixture(scope="session")
def root(display):
    """The session's Tk, created first, so it is tkinter's default root."""
    tk = tkinter.Tk()
    tk.withdraw()
    yield tk
    tk.destroy()


@pytest.fixture
def other_root(root):
    """A second Tcl interpreter with Tk, for photos that belong elsewhere."""
    tk = tkinter.Tk()
    tk.withdraw()
    yield tk
    tk.destroy()


@pytest.fixture
def photo(root):
    """photo(width, height): a new photo of the session root."""
    made = []

    def make(width=0, height=0):
        made.append(tkinter.PhotoImage(master=root, width=width, height=height))
        return made[-1]

    yield make
    del made[:]
