#pragma once

#include <cstdint>

// The largest scale at which a picture of fromWidth x fromHeight fits into
// toWidth x toHeight both ways: the smaller of the two ratios, each of two
// 32-bit sizes converted to double. When the vertical ratio is not greater
// (a tie, or a NaN of an empty size) the vertical one is taken.
inline double PhomatFitScale(uint32_t toWidth, uint32_t toHeight, uint32_t fromWidth, uint32_t fromHeight) {
    const double sx = static_cast<double>(toWidth) / static_cast<double>(fromWidth);
    const double sy = static_cast<double>(toHeight) / static_cast<double>(fromHeight);
    return sy > sx ? sx : sy;
}
