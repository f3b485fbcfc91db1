"""Finding the Tcl interpreter of a call and loading the Tcl package into it."""

from __future__ import annotations

import os
import tkinter
from typing import Any, Dict, Optional, Union

from _tkinter import TkappType

from ._version import __version__

# The built library and its pkgIndex.tcl, shipped inside the package.
LIBRARY_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tcl")

Photo = Union[tkinter.PhotoImage, str]


class PhomatError(tkinter.TclError):
    """An error reported by the Tcl package, with the command's message.

    It is a :class:`tkinter.TclError`, so code that catches those keeps
    working.
    """


def load(master: Optional[tkinter.Misc] = None) -> str:
    """Loads the Tcl package into the interpreter of *master*.

    *master* is a :class:`tkinter.Tk` or any widget; ``None`` means the
    default root window. Loading is done once per interpreter; later calls
    return at once. Returns the package version.
    """
    return load_into(interpreter_of(master))


def load_into(tk: TkappType) -> str:
    """load() for a Tcl interpreter object (``widget.tk``)."""
    provided = str(tk.call("package", "provide", "phomat"))
    if provided:
        return provided
    if not os.path.isfile(os.path.join(LIBRARY_DIR, "pkgIndex.tcl")):
        raise PhomatError(f"the Tcl package is missing from {LIBRARY_DIR}: "
                          "phomat was not installed from a build")
    try:
        auto_path = tk.call("set", "auto_path")
        if int(tk.call("lsearch", "-exact", auto_path, LIBRARY_DIR)) < 0:
            tk.call("set", "auto_path", tk.call("linsert", auto_path, 0, LIBRARY_DIR))
        # Tcl scans auto_path only for packages it knows no copy of: once
        # another phomat of this version was registered (an installed one,
        # found by an earlier package require), it would load that. The
        # shipped index registers the shipped library in its place.
        tk.call("apply", "dir {source [file join $dir pkgIndex.tcl]}", LIBRARY_DIR)
        return str(tk.call("package", "require", "-exact", "phomat", __version__))
    except tkinter.TclError as error:
        raise PhomatError(str(error)) from None


def interpreter_of(master: Optional[tkinter.Misc], what: str = "load phomat") -> TkappType:
    """The Tcl interpreter of *master*, or of the default root when None."""
    if master is None:
        root: tkinter.Misc = tkinter._get_default_root(what)  # type: ignore[attr-defined]
        return root.tk
    if not isinstance(master, tkinter.Misc):
        raise TypeError(f"master must be a tkinter widget or Tk, not {type(master).__name__}")
    return master.tk


def photo_name(argument: str, photo: Photo) -> str:
    """The Tcl name of a photo given as a PhotoImage or a name."""
    if isinstance(photo, tkinter.PhotoImage):
        return str(photo.name)
    if isinstance(photo, str):
        return photo
    raise TypeError(f"{argument} must be a tkinter.PhotoImage or a photo name, "
                    f"not {type(photo).__name__}")


def interpreter_for(photos: Dict[str, Any], master: Optional[tkinter.Misc], load: bool = True) -> TkappType:
    """The one interpreter that owns the photos (argument name -> photo),
    with the Tcl package loaded when *load* (the native library needs none).

    A PhotoImage brings its own interpreter; names need *master* or the
    default root. All must agree.
    """
    tk = None if master is None else interpreter_of(master)
    owner = "master"
    for argument, photo in photos.items():
        if not isinstance(photo, tkinter.PhotoImage):
            continue
        if tk is None:
            tk, owner = photo.tk, argument
        elif photo.tk is not tk:
            raise ValueError(f"{argument} belongs to another Tk interpreter than {owner}")
    if tk is None:
        tk = interpreter_of(None, "use a photo name")
    if load:
        load_into(tk)
    return tk


def call(tk: TkappType, *words: Any) -> None:
    """Runs one package command; its errors become PhomatError."""
    try:
        tk.call(*words)
    except tkinter.TclError as error:
        raise PhomatError(str(error)) from None
