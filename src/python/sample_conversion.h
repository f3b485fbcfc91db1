#pragma once

#include <cstdint>

#include "python/python_api.h"

// What the gray samples of a picture become before the resampling core or
// Tk reads them, row by row. out holds rows x columns values, a row of them
// every outRowStride values.

// The samples as int16; false at the first one that is no integer of
// int16's range (out is then partly written).
bool ConvertToI16(const PhomatPySamples& samples, int16_t* out, int64_t outRowStride);

// The gray of each sample through the window: raw2image's table when the
// window is exact (the samples must then be int16), else RealWindow. As
// int16 values 0 to 255, or as bytes.
void WindowToI16(const PhomatPySamples& samples, const PhomatPyWindow& window, int16_t* out, int64_t outRowStride);
void WindowToBytes(const PhomatPySamples& samples, const PhomatPyWindow& window, uint8_t* out, int64_t outRowStride);
