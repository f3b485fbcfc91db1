"""phomat for Python: numpy arrays in Tk photos, and the phomat Tcl
package's photo commands, for tkinter.

    import tkinter, phomat
    root = tkinter.Tk()
    photo = tkinter.PhotoImage(width=512, height=512)
    phomat.show_array(photo, ct_slice, level=40, window=400)
    view = phomat.View(photo, ct_slice, level=40, window=400, angle=90)
    view.update(scale=2.0, pan=(10.5, 0.0))
    pixels = phomat.to_array(photo)

The arrays go through a native library of the package (built from the same
resampling core) straight from their memory into the photo. The package
also ships the Tcl extension (``phomat/tcl/``) built against the system's
Tcl/Tk 8.6, the one tkinter is linked with, and loads it into a widget's
interpreter for :func:`raw2image` and :func:`transform` (or with
:func:`load`).
"""

from ._array import show_array, to_array
from ._commands import INTERPOLATIONS, MIRRORS, PIXEL_FORMATS, raw2image, transform
from ._interp import PhomatError, load
from ._version import __version__
from ._view import View

__all__ = [
    "INTERPOLATIONS",
    "MIRRORS",
    "PIXEL_FORMATS",
    "PhomatError",
    "View",
    "__version__",
    "load",
    "raw2image",
    "show_array",
    "to_array",
    "transform",
]
