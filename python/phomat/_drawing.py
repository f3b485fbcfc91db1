"""What draws a View into its photo, and keeps for the next drawing what a
change does not touch: the samples as int16, the auto window, the windowed
grays, the samples resampled to the photo's size and the photo's pixels."""

from __future__ import annotations

import ctypes
from typing import Any, Dict, List, NamedTuple, Optional, Tuple

from _tkinter import TkappType

from . import _geometry, _native, _picture, _window

Window = Tuple[_window.Number, _window.Number]  # level, width
Region = Tuple[int, int, int, int]  # x0, y0, x1, y1

# Target pixels outside the picture: black for gray and RGB pictures, which
# are opaque, transparent for RGBA ones (words are R | G << 8 | B << 16 | A << 24).
_OPAQUE_BLACK = 0xFF000000
_TRANSPARENT = 0

# raw2image's table that leaves grays 0 to 255 as they are (lower 0, step 1).
_GRAYS_AS_THEY_ARE = dict(exact=1, level32=127, width32=255, level=127.0, width=255.0)


class Settings(NamedTuple):
    """What a view's caller chose, checked; None where the view chooses."""
    picture: _picture.Picture
    level: Optional[_window.Number]
    window: Optional[_window.Number]
    scale: _geometry.Scale
    angle: float
    pan: Tuple[float, float]
    mirror: Optional[str]
    interpolation: Optional[str]


class Drawn(NamedTuple):
    """What a drawing put into the photo."""
    placement: _geometry.Placement
    window: Window  # the window in use; (0, 1) for colour


class _Held(NamedTuple):
    """What a buffer holds: drawn from what, and where."""
    source_key: Tuple[Any, ...]
    placement: _geometry.Placement


class _Samples(NamedTuple):
    """What the drawing derives from one picture's samples."""
    picture: _picture.Picture
    exact: Optional[Any]  # the gray samples as int16 when they are all such integers


class Drawing:
    """Draws settings into one photo. Every kept buffer says what it holds
    (None while it changes), and each is replaced in one step, so that a
    drawing that fails or is interrupted anywhere leaves nothing that the
    next one would take for what it is not."""

    def __init__(self, tk: TkappType, photo: str) -> None:
        self._tk = tk
        self._name = photo
        self._samples: Optional[_Samples] = None
        self._auto: Optional[Tuple[_picture.Picture, Window]] = None
        self._grays: Optional[Tuple[_picture.Picture, Window, Any]] = None  # windowed grays as int16
        self._resampled: Optional[Any] = None  # int16 values resampled to the photo's size
        self._resampled_holds: Optional[_Held] = None
        self._target: Optional[Any] = None  # the photo's pixels as drawn last
        self._target_holds: Optional[Tuple[Tuple[Any, ...], _geometry.Placement]] = None

    def forget_drawn(self) -> None:
        """After a failure: the buffers hold nothing sure."""
        self._target_holds = self._resampled_holds = None

    def draw(self, settings: Settings) -> Drawn:
        """Draws what the settings show, with only the work they need. What
        was derived from samples is kept for the same Picture only: a new
        one (the same array read again included) starts afresh."""
        picture = settings.picture
        photo_size = _native.photo_size(self._tk, self._name)
        if photo_size[0] < 1 or photo_size[1] < 1:
            raise ValueError(f"photo {self._name!r} is empty: give it a width and a height")
        placement = _geometry.place((picture.width, picture.height), photo_size, settings.scale, settings.angle,
                                    settings.pan, settings.mirror, settings.interpolation)
        if picture.kind != _picture.GRAY:
            kind = _native.SOURCE_RGB if picture.kind == _picture.RGB else _native.SOURCE_RGBA
            self._draw_core(placement, _source(picture.array, kind), (picture, kind), _native.TARGET_RGBA,
                            transparent_outside=picture.kind == _picture.RGBA)
            return Drawn(placement, (0, 1))
        samples = self._samples_of(picture)
        window = self._window_of(settings)
        exact = samples.exact is not None
        table = _window.window(*window, exact_samples=exact)
        as_they_are = _native.Window(**_GRAYS_AS_THEY_ARE)
        gray_format = _native.TARGET_RGBA if placement.turned else _native.TARGET_GRAY
        if exact and placement.method == "point" and table.exact:
            # One pass: the core samples and windows.
            self._draw_core(placement, _source(samples.exact, _native.SOURCE_I16, table), (picture, "table", window),
                            gray_format)
        elif placement.method == "point":
            grays = self._grays_of(picture, window)
            self._draw_core(placement, _source(grays, _native.SOURCE_I16, as_they_are), (picture, "grays", window),
                            gray_format)
        elif exact:
            # The samples are resampled once per geometry; a window change is
            # one pass over the resampled values.
            self._draw_resampled(placement, _source(samples.exact, _native.SOURCE_I16), (picture, "samples"),
                                 table, (window,))
        else:
            grays = self._grays_of(picture, window)
            self._draw_resampled(placement, _source(grays, _native.SOURCE_I16), (picture, "grays", window),
                                 as_they_are, ())
        return Drawn(placement, window)

    # What the samples give.

    def _samples_of(self, picture: _picture.Picture) -> _Samples:
        import numpy as np

        if self._samples is not None and self._samples.picture is picture:
            return self._samples
        array = picture.array
        exact: Optional[Any] = None
        if array.dtype == np.int16 and array.flags.c_contiguous:
            exact = array
        else:
            converted = np.empty((picture.height, picture.width), np.int16)
            if _native.prepare(picture.samples, _native.Window(), _native.PREPARE_I16, converted):
                exact = converted
        self._samples = _Samples(picture, exact)
        self._target_holds = self._resampled_holds = None  # drawn from other samples
        return self._samples

    def _window_of(self, settings: Settings) -> Window:
        level, width = settings.level, settings.window
        if level is None or width is None:
            if self._auto is None or self._auto[0] is not settings.picture:
                self._auto = (settings.picture, _window.resolve(settings.picture.array, None, None))
            auto = self._auto[1]
            level = auto[0] if level is None else level
            width = auto[1] if width is None else width
        return level, width

    def _grays_of(self, picture: _picture.Picture, window: Window) -> Any:
        """The grays of samples the table cannot take, through the formula,
        as int16; kept while the window stays."""
        import numpy as np

        if self._grays is None or self._grays[0] is not picture or self._grays[1] != window:
            grays = np.empty((picture.height, picture.width), np.int16)
            _native.prepare(picture.samples, _window.window(*window, exact_samples=False), _native.PREPARE_GRAY_I16,
                            grays)
            self._grays = (picture, window, grays)
        return self._grays[2]

    # Into the photo.

    def _mapping(self, placement: _geometry.Placement, region: Region, source_size: Tuple[int, int]) -> _native.Mapping:
        x0, y0, x1, y1 = region
        return _native.Mapping(m=(ctypes.c_double * 6)(*placement.matrix), method=placement.method_code,
                               x0=x0, y0=y0, x1=x1, y1=y1, picture_width=source_size[0],
                               picture_height=source_size[1])

    def _target_for(self, placement: _geometry.Placement, format: int,
                    transparent_outside: bool) -> _native.Target:
        """The target buffer of the photo's size and that format, kept."""
        import numpy as np

        width, height = placement.photo_size
        shape = (height, width) if format == _native.TARGET_GRAY else (height, width, 4)
        if self._target is None or self._target.shape != shape:
            self._target_holds = None
            self._target = np.empty(shape, np.uint8)
        return _native.Target(data=self._target.ctypes.data, format=format, width=width, height=height,
                              opaque=int(not transparent_outside),
                              outside=_TRANSPARENT if transparent_outside else _OPAQUE_BLACK)

    def _draw_core(self, placement: _geometry.Placement, source: _native.Source, source_key: Tuple[Any, ...],
                   format: int, transparent_outside: bool = False) -> None:
        """The core's loop from the source into the target, then the put."""
        target = self._target_for(placement, format, transparent_outside)
        assert self._target is not None
        held = self._target_holds
        wanted = (source_key, format)
        regions: List[Region] = [(0, 0, placement.photo_size[0], placement.photo_size[1])]
        self._target_holds = None  # while it changes
        if held is not None and held[0] == wanted:
            if held[1] == placement:
                self._target_holds = held
                return  # nothing a change needs
            shift = _geometry.pan_shift(held[1], placement)
            if shift is not None:
                regions = _move(self._target, shift)
        size = (source.width, source.height)
        for index, region in enumerate(regions):
            _native.render(self._tk, self._name, source, self._mapping(placement, region, size), target,
                           put=index == len(regions) - 1)
        self._target_holds = (wanted, placement)

    def _draw_resampled(self, placement: _geometry.Placement, source: _native.Source, source_key: Tuple[Any, ...],
                        window: _native.Window, window_key: Tuple[Any, ...]) -> None:
        """Resamples the source's values to the photo's size (what the
        geometry has not resampled yet), then the window's pass and the put."""
        import numpy as np

        width, height = placement.photo_size
        size = (source.width, source.height)
        held = self._resampled_holds
        self._resampled_holds = None  # while it changes
        if self._resampled is None or self._resampled.shape != (height, width):
            held = None
            self._resampled = np.empty((height, width), np.int16)
        regions: List[Region] = [(0, 0, width, height)]
        if held is not None and held.source_key == source_key:
            if held.placement == placement:
                regions = []
            else:
                shift = _geometry.pan_shift(held.placement, placement)
                if shift is not None:
                    regions = [r for r in _move(self._resampled, shift) if r[2] > r[0] and r[3] > r[1]]
        for region in regions:
            _native.resample(source, self._mapping(placement, region, size), self._resampled)
        self._resampled_holds = _Held(source_key, placement)

        target = self._target_for(placement, _native.TARGET_GRAY, transparent_outside=False)
        wanted = (source_key + window_key, _native.TARGET_GRAY)
        if self._target_holds == (wanted, placement):
            return
        self._target_holds = None  # while it changes
        resampled = _source(self._resampled, _native.SOURCE_RESAMPLED, window)
        _native.render(self._tk, self._name, resampled, self._mapping(placement, (0, 0, width, height), size), target,
                       put=True)
        self._target_holds = (wanted, placement)


def _source(array: Any, format: int, window: Optional[_native.Window] = None) -> _native.Source:
    height, width = array.shape[:2]
    return _native.Source(data=array.ctypes.data, format=format, width=width, height=height,
                          window=window or _native.Window())


def _move(buffer: Any, shift: Tuple[int, int]) -> List[Region]:
    """Moves a buffer's pixels so that (X, Y) gets what (X + dx, Y + dy)
    had; returns the regions left to draw, the last one possibly empty."""
    dx, dy = shift
    height, width = buffer.shape[:2]
    if abs(dx) >= width or abs(dy) >= height:
        return [(0, 0, width, height)]
    keep_x = slice(max(0, -dx), min(width, width - dx))
    from_x = slice(max(0, dx), min(width, width + dx))
    keep_y = slice(max(0, -dy), min(height, height - dy))
    from_y = slice(max(0, dy), min(height, height + dy))
    buffer[keep_y, keep_x] = buffer[from_y, from_x]  # numpy copies through an overlap
    regions: List[Region] = []
    # The uncovered columns over the whole height, then the uncovered rows
    # between them.
    if dx > 0:
        regions.append((width - dx, 0, width, height))
    elif dx < 0:
        regions.append((0, 0, -dx, height))
    if dy > 0:
        regions.append((keep_x.start, height - dy, keep_x.stop, height))
    elif dy < 0:
        regions.append((keep_x.start, 0, keep_x.stop, -dy))
    if not regions:
        regions.append((0, 0, 0, 0))
    return regions
