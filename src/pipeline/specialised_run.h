#pragma once

#include "geometry/matrix3.h"
#include "image/image.h"
#include "image/pixel_accessor.h"
#include "interpolation/interpolation.h"
#include "lut/lut.h"
#include "pipeline/run_path.h"

// The pixel loop of ImageManipulator::Run for the combinations that it knows
// exactly, the rows of the loop table in specialised_run.cpp: a source
// accessor of the class Image::NewAccessor gives its format (I16, RGB, ARGB
// or RGBA), one of the five interpolation classes (not a subclass of
// InterpolationBicubic of one's own), a destination accessor
// PixelAccessorRGBA (Tk's layout, what the commands hand Tk), any Lut. It
// writes the same bytes as the generic loop, with the per-pixel calls
// resolved at compile time, visiting the destination in tiles (each byte
// depends on its position alone).
//
// It returns the path it took, at most as fast as fastest; RunPath::kGeneric
// means it wrote nothing: any other combination, a run in place (source and
// destination one image, where the generic order is part of the result),
// images whose byte count wrapped, or fastest itself being kGeneric.
//
// The parts must be loaded as Run loads them: the mapping composed, the
// interpolation given sourceAccessor, the table loaded.
RunPath RunSpecialised(const Matrix3& mapping, const Interpolation& interpolation, const Lut& lut,
                       const PixelAccessor& sourceAccessor, const PixelAccessor& destinationAccessor,
                       Image& destination, RunPath fastest);
