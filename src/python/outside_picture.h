#pragma once

#include <cstdint>

#include "geometry/matrix3.h"
#include "image/image.h"

// Gives every pixel of destination whose sample position lies outside the
// picture (pictureWidth x pictureHeight source pixels) the outside value, a
// gray in the low byte for gray images, else an RGBA word. The position of
// pixel (c, r) is the core's, (m00 c + m01 r) + m02 and the same for the
// row, plus one half; it is inside when it lies in [0, size) on both axes.
// The core truncates positions within one pixel before the picture's first
// column or row to 0 and reads the picture there, which a view must not show.
void ClearOutsidePicture(Image& destination, const Matrix3& m, double pictureWidth, double pictureHeight,
                         uint32_t outside);
