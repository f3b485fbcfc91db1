#pragma once

#include <cstdint>

#include "geometry/matrix3.h"

// Resamples int16 samples (sourceWidth x sourceHeight, without gaps) into
// width x height int16 values, a row every outRowStride values, with the
// resampling core's kernels for 16-bit samples (PointValue, BilinearValue,
// CubicValue): each value is what the core's I16 loops pass through their
// table at that position. The position of pixel (c, r) is the core's,
// (m00 c + m01 r) + m02. Returns false for an unknown method.
bool ResampleI16(const int16_t* source, uint32_t sourceWidth, uint32_t sourceHeight, const Matrix3& mapping, int method,
                 int16_t* out, uint32_t width, uint32_t height, int64_t outRowStride);
