"""phomat for Python: the phomat Tcl package's photo commands for tkinter.

    import tkinter, phomat
    root = tkinter.Tk()
    photo = tkinter.PhotoImage(width=512, height=512)
    phomat.show_array(photo, ct_slice, level=40, window=400)
    phomat.transform(photo, view, scale="fit", angle=30, interpolation="cubic-b")

The package ships the Tcl extension (``phomat/tcl/``) built against the
system's Tcl/Tk 8.6, the one tkinter is linked with, and loads it into a
widget's interpreter on first use (or with :func:`load`).
"""

from ._array import show_array
from ._commands import INTERPOLATIONS, MIRRORS, PIXEL_FORMATS, raw2image, transform
from ._interp import PhomatError, load
from ._version import __version__

__all__ = [
    "INTERPOLATIONS",
    "MIRRORS",
    "PIXEL_FORMATS",
    "PhomatError",
    "__version__",
    "load",
    "raw2image",
    "show_array",
    "transform",
]
