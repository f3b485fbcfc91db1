#pragma once

#include <array>

// Integer code of a resampler.
enum InterpolationMethod : int {
    kInterpolationPoint = 1,
    kInterpolationBilinear = 2,
    kInterpolationBicubicA = 3,
    kInterpolationBicubicB = 4,
    kInterpolationBicubicC = 5,
};

// The names scripts use for the methods; option parsing and tests both read
// this one table.
struct InterpolationName {
    const char* name;            // value of the -interpolation option
    InterpolationMethod method;  // code it selects
};

inline constexpr std::array<InterpolationName, 5> kInterpolationNames{{
    {"point", kInterpolationPoint},
    {"linear", kInterpolationBilinear},
    {"cubic-a", kInterpolationBicubicA},
    {"cubic-b", kInterpolationBicubicB},
    {"cubic-c", kInterpolationBicubicC},
}};
