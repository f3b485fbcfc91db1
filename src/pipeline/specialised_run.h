#pragma once

#include "geometry/matrix3.h"
#include "image/image.h"
#include "image/pixel_accessor.h"
#include "interpolation/interpolation.h"
#include "lut/lut.h"

// The pixel loop of ImageManipulator::Run for the combinations that it knows
// exactly: source accessor PixelAccessorI16, PixelAccessorRGB,
// PixelAccessorARGB or PixelAccessorRGBA, any of the five interpolation
// classes (not a subclass of InterpolationBicubic of one's own), destination
// accessor PixelAccessorRGBA (Tk's layout, what the commands hand Tk), any
// Lut. It writes the same bytes as the generic loop, with the per-pixel calls
// resolved at compile time, visiting the destination in tiles (each
// byte depends on its position alone). It returns false, having written
// nothing, for every other combination, for a run in place (source and
// destination one image, where the generic order is part of the result) and
// for images whose byte count wrapped.
//
// The parts must be loaded as Run loads them: the mapping composed, the
// interpolation given sourceAccessor, the table loaded. allowVector = false
// keeps to the portable loops (tests compare both with the generic one).
bool RunSpecialised(const Matrix3& mapping, const Interpolation& interpolation, const Lut& lut,
                    const PixelAccessor& sourceAccessor, const PixelAccessor& destinationAccessor,
                    Image& destination, bool allowVector = true);
