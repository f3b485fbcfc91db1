#pragma once

#include <string>

#include "geometry/matrix3.h"
#include "python/python_api.h"

// The mapping of the region's own pixels: its pixel (c, r) is the target's
// (x0 + c, y0 + r), and maps where that one maps, up to rounding.
Matrix3 PhomatPyRegionMatrix(const PhomatPyMapping& mapping);

// Draws the mapping's region of the target from the source through the
// resampling core's loops (the fast paths of transform and raw2image), then
// gives every pixel of the region whose sample position lies outside the
// picture the target's outside value: the core reads column or row 0 for
// positions within one pixel before the picture's first, which a view must
// not show. Returns a PhomatPyStatus, with message set for
// kPhomatPyInternal.
int PhomatPyRenderRegion(const PhomatPySource& source, const PhomatPyMapping& mapping, const PhomatPyTarget& target,
                         std::string& message);
