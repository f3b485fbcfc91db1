"""View: an array drawn into a photo with a window, zoom, turn, mirror and
pan, redrawn by update() with only the work a change needs."""

from __future__ import annotations

import enum
import tkinter
from typing import Any, Dict, NamedTuple, Optional, Tuple, Union

from . import _checks, _geometry, _picture, _window
from ._commands import INTERPOLATIONS, MIRRORS, Interpolation, Mirror
from ._drawing import Drawing, Drawn, Settings
from ._interp import Photo, interpreter_for, photo_name


class _Keep(enum.Enum):
    """The default of update()'s keywords: the setting stays."""
    KEEP = 0


KEEP = _Keep.KEEP

def _scale(value: Any) -> _geometry.Scale:
    if isinstance(value, str):
        return _checks.word("scale", value, ("fit",))
    factor = _checks.finite("scale", value)
    if factor <= 0.0:
        raise ValueError(f"scale must be above 0, not {factor}")
    return factor


def _checked(previous: Optional[Settings], changes: Dict[str, Any]) -> Settings:
    """The settings after the changes, each checked before any is used."""
    values = dict(previous._asdict()) if previous else {}
    for key, value in changes.items():
        if key == "array":
            values["picture"] = _picture.picture(value)
        elif key == "level":
            values[key] = None if value is None else _window.number("level", value)
        elif key == "window":
            values[key] = None if value is None else _window.width_number("window", value)
        elif key == "scale":
            values[key] = _scale(value)
        elif key == "angle":
            values[key] = _checks.finite("angle", value)
        elif key == "pan":
            values[key] = _checks.real_pair("pan", value)
        elif key == "mirror":
            values[key] = None if value is None else _checks.word("mirror", value, MIRRORS)
        elif key == "interpolation":
            values[key] = None if value is None else _checks.word("interpolation", value, INTERPOLATIONS)
    settings = Settings(**values)
    if settings.picture.kind != _picture.GRAY and (settings.level is not None or settings.window is not None):
        raise ValueError("level and window apply to gray arrays only, not to RGB or RGBA")
    return settings


class _Shown(NamedTuple):
    """The settings of the last drawing and what it drew."""
    settings: Settings
    drawn: Drawn


class View:
    """An array drawn into a photo, with a window, zoom, turn, mirror, pan.

    ``View(photo, array, level=None, window=None, scale="fit", angle=0.0,
    pan=(0.0, 0.0), mirror=None, interpolation=None)`` draws at once.

    - *array*: what :func:`show_array` takes, with the same window (the
      manual's formula on real numbers, NaN black; ``None`` is the auto
      window). The view keeps the array and reads it where it lies; after
      changing its values in place, call :meth:`update` without arguments.
    - *scale*: photo pixels per source pixel, above 0, or ``"fit"``: the
      largest scale at which the turned picture fits the photo.
    - *angle*: degrees, clockwise on screen, about the photo's centre.
    - *pan*: (x, y) in source pixels, fractions included; positive moves
      the picture right and down before it is turned.
    - *mirror*: ``None``, ``"h"`` (left-right), ``"v"`` (top-bottom),
      ``"hv"`` or ``"vh"``, about the photo's centre, after the turn.
    - *interpolation*: one of :data:`INTERPOLATIONS`, or ``None``: point
      from full size on, and while shrinking linear above half size,
      cubic-a from half size down, as phomat-view chooses.

    Each source pixel covers its own square and the picture's centre sits
    at the photo's centre, panned: photo pixel (X, Y) shows the source
    pixel under the centre of its square, as in phomat-view. Photo pixels
    outside the picture are black (transparent for RGBA arrays). Linear and
    cubic sampling read gray samples that are all integers of int16's range
    with the core's 16-bit arithmetic, and the window applies to what they
    give; other samples are windowed first and their grays are sampled.

    The photo keeps its size; a change of its size is taken at the next
    :meth:`update`. All of it runs on the Tk interpreter's thread only;
    from another thread a call raises RuntimeError and changes nothing.
    """

    def __init__(self, photo: Photo, array: Any, *, level: Optional[Any] = None, window: Optional[Any] = None,
                 scale: Union[float, str] = "fit", angle: float = 0.0, pan: Tuple[float, float] = (0.0, 0.0),
                 mirror: Optional[Mirror] = None, interpolation: Optional[Interpolation] = None,
                 master: Optional[tkinter.Misc] = None) -> None:
        self._photo = photo  # a PhotoImage stays alive with its view
        self._name = photo_name("photo", photo)
        self._tk = interpreter_for({"photo": photo}, master, load=False)
        settings = _checked(None, dict(array=array, level=level, window=window, scale=scale, angle=angle, pan=pan,
                                       mirror=mirror, interpolation=interpolation))
        self._drawing = Drawing(self._tk, self._name)
        self._shown = _Shown(settings, self._drawing.draw(settings))

    # What the view shows.

    @property
    def array(self) -> Any:
        """The array shown, as numpy sees it."""
        return self._shown.settings.picture.original

    @property
    def level(self) -> Optional[_window.Number]:
        """The level in use (the auto window's when none was given); None for colour."""
        return self._shown.drawn.window[0] if self._shown.settings.picture.kind == _picture.GRAY else None

    @property
    def window(self) -> Optional[_window.Number]:
        """The window width in use; None for colour."""
        return self._shown.drawn.window[1] if self._shown.settings.picture.kind == _picture.GRAY else None

    @property
    def scale(self) -> float:
        """Photo pixels per source pixel, fit resolved."""
        return self._shown.drawn.placement.scale

    @property
    def angle(self) -> float:
        return self._shown.settings.angle

    @property
    def pan(self) -> Tuple[float, float]:
        return self._shown.settings.pan

    @property
    def mirror(self) -> Optional[str]:
        return self._shown.settings.mirror

    @property
    def interpolation(self) -> str:
        """The interpolation in use (the chosen one when none was given)."""
        return self._shown.drawn.placement.method

    def source_at(self, x: float, y: float) -> Optional[Tuple[float, float]]:
        """The source position (column, row) that photo pixel (x, y) shows,
        or None outside the picture. Source pixel (i, j) covers columns
        [i, i+1) and rows [j, j+1), so the integer parts of the answer name
        the pixel drawn there. Coordinates with fractions stand for the
        pixel that contains them."""
        picture = self._shown.settings.picture
        column = _checks.finite("x", x)
        row = _checks.finite("y", y)
        return _geometry.source_position(self._shown.drawn.placement, (picture.width, picture.height),
                                         int(column // 1), int(row // 1))

    def value_at(self, x: float, y: float) -> Any:
        """The array's sample at the source pixel that photo pixel (x, y)
        shows (for RGB and RGBA its channels), or None outside the picture."""
        position = self.source_at(x, y)
        if position is None:
            return None
        return self._shown.settings.picture.original[int(position[1]), int(position[0])]

    # Changes.

    def update(self, *, array: Any = KEEP, level: Any = KEEP, window: Any = KEEP,
               scale: Union[float, str, _Keep] = KEEP, angle: Union[float, _Keep] = KEEP,
               pan: Union[Tuple[float, float], _Keep] = KEEP, mirror: Union[Mirror, None, _Keep] = KEEP,
               interpolation: Union[Interpolation, None, _Keep] = KEEP) -> None:
        """Applies the changes (keywords of the constructor; the others stay)
        and redraws what they need: a window change does not resample the
        geometry twice, a change of geometry keeps the windowed samples, and
        a pan by whole photo pixels moves the drawn pixels and draws only the
        strips it uncovers. Without arguments it reads the array anew and
        draws everything. Every argument is checked before anything
        changes; when the drawing fails or is interrupted, the view keeps
        its settings and draws everything at the next update.
        """
        given = dict(array=array, level=level, window=window, scale=scale, angle=angle, pan=pan, mirror=mirror,
                     interpolation=interpolation)
        changes = {key: value for key, value in given.items() if value is not KEEP}
        if not changes:
            changes = {"array": self._shown.settings.picture.original}
        settings = _checked(self._shown.settings, changes)
        try:
            drawn = self._drawing.draw(settings)
        except BaseException:
            # Failed or interrupted: the settings stay, and the next update
            # draws everything.
            self._drawing.forget_drawn()
            raise
        # One store: the settings and what they drew go together.
        self._shown = _Shown(settings, drawn)
