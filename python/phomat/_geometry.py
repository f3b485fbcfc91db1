"""Where a View puts the picture: phomat-view's geometry.

Source pixel (i, j) covers the unit square [i, i+1) x [j, j+1), photo pixel
(X, Y) the square [X, X+1) x [Y, Y+1). A source point p lands on the photo
at

    P = photo centre + Mirror(Turn(scale * (p - source centre + pan)))

with the turn clockwise on screen and the mirror about the photo's centre.
Photo pixel (X, Y) shows the source pixel that contains the preimage of its
centre (X + 0.5, Y + 0.5); linear and cubic sampling read the core at that
preimage less one half, since the core's pixel (c, r) sits at (c, r). Fit is
the largest scale at which the turned picture's bounding box fits the photo;
the picture's centre is the photo's.
"""

from __future__ import annotations

import math
from typing import NamedTuple, Optional, Tuple, Union

from ._commands import INTERPOLATIONS

# Positions of point samples are moved this much to the right and down (in
# source pixels) before the core truncates them: a photo pixel's centre that
# lies exactly on the border of two source pixels, which rounding may put a
# few ulps before it, then shows the pixel after the border, as the
# half-open squares say. Rounding errors are below 1e-10 pixels; a centre
# this close to a border without lying on it needs a scale of no practical use.
TIE_NUDGE = 2.0 ** -20

Scale = Union[float, str]


class Placement(NamedTuple):
    """A view's geometry, resolved for one photo size."""
    matrix: Tuple[float, float, float, float, float, float]  # photo pixel -> core source position
    scale: float       # photo pixels per source pixel
    method: str        # the interpolation name in use
    photo_size: Tuple[int, int]

    @property
    def turned(self) -> bool:
        """True when a source row does not map to a photo row (a turn of any angle)."""
        return self.matrix[1] != 0.0 or self.matrix[3] != 0.0

    @property
    def method_code(self) -> int:
        """The InterpolationMethod code: the names are listed in code order."""
        return INTERPOLATIONS.index(self.method) + 1


def turn(angle: float) -> Tuple[float, float]:
    """cos and sin of a clockwise turn by angle degrees; exact for multiples
    of 90, where rounding of pi would shear the picture."""
    quarters, rest = divmod(angle, 90.0)
    if rest == 0.0:
        return ((1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0))[int(quarters) % 4]
    radians = math.radians(angle)
    return math.cos(radians), math.sin(radians)


def fit_scale(source: Tuple[int, int], photo: Tuple[int, int], cos: float, sin: float) -> float:
    """The largest scale at which the turned picture's bounding box fits."""
    width, height = source
    box_width = abs(cos) * width + abs(sin) * height
    box_height = abs(sin) * width + abs(cos) * height
    return min(photo[0] / box_width, photo[1] / box_height)


def chosen_method(scale: float) -> str:
    """phomat-view's choice: point at full size and above; while shrinking,
    one that reads every row, since point drops rows: linear above half
    size, from it cubic-a, whose taps still reach every row there."""
    return "point" if scale >= 1.0 else "linear" if scale > 0.5 else "cubic-a"


def place(source: Tuple[int, int], photo: Tuple[int, int], scale: Scale, angle: float, pan: Tuple[float, float],
          mirror: Optional[str], interpolation: Optional[str]) -> Placement:
    """The placement of a source of that size (width, height) in a photo."""
    cos, sin = turn(angle)
    factor = fit_scale(source, photo, cos, sin) if scale == "fit" else float(scale)
    method = interpolation or chosen_method(factor)
    mx = -1.0 if mirror in ("h", "hv", "vh") else 1.0
    my = -1.0 if mirror in ("v", "hv", "vh") else 1.0
    # The inverse of the landing: p = source centre - pan + A (P - photo
    # centre), A = Turn(-angle) Mirror / scale.
    a00, a01 = cos * mx / factor, sin * my / factor
    a10, a11 = -sin * mx / factor, cos * my / factor
    # Photo pixel X's centre is X + 0.5; the core's pixel c sits at c + 0.5.
    ox, oy = 0.5 - photo[0] / 2.0, 0.5 - photo[1] / 2.0
    m02 = (source[0] / 2.0 - 0.5 - pan[0]) + (a00 * ox + a01 * oy)
    m12 = (source[1] / 2.0 - 0.5 - pan[1]) + (a10 * ox + a11 * oy)
    if method == "point":
        m02 += TIE_NUDGE
        m12 += TIE_NUDGE
    return Placement((a00, a01, m02, a10, a11, m12), factor, method, photo)


def source_position(placement: Placement, source: Tuple[int, int], x: int, y: int) -> Optional[Tuple[float, float]]:
    """The source position (column, row) that photo pixel (x, y) shows, or
    None outside the picture or the photo. Formed as the core's loops form
    it, so that its integer parts name the pixel drawn there."""
    if not (0 <= x < placement.photo_size[0] and 0 <= y < placement.photo_size[1]):
        return None
    m00, m01, m02, m10, m11, m12 = placement.matrix
    column = ((m00 * x + m01 * y) + m02) + 0.5
    row = ((m10 * x + m11 * y) + m12) + 0.5
    if 0.0 <= column < source[0] and 0.0 <= row < source[1]:
        return column, row
    return None


def pan_shift(old: Placement, new: Placement) -> Optional[Tuple[int, int]]:
    """(dx, dy) when the new placement shows at photo pixel (X, Y) what the
    old one showed at (X + dx, Y + dy), whole pixels; else None."""
    if old.matrix[:2] != new.matrix[:2] or old.matrix[3:5] != new.matrix[3:5] or old.method != new.method \
            or old.photo_size != new.photo_size:
        return None
    a00, a01, _, a10, a11, _ = old.matrix
    t0, t1 = new.matrix[2] - old.matrix[2], new.matrix[5] - old.matrix[5]
    determinant = a00 * a11 - a01 * a10
    dx = (a11 * t0 - a01 * t1) / determinant
    dy = (a00 * t1 - a10 * t0) / determinant
    whole = round(dx), round(dy)
    if abs(dx - whole[0]) > 1e-9 or abs(dy - whole[1]) > 1e-9:
        return None
    return int(whole[0]), int(whole[1])
