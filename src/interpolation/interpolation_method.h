#pragma once

#include <array>
#include <utility>

// Integer code of a resampler.
enum InterpolationMethod : int {
    kInterpolationPoint = 1,
    kInterpolationBilinear = 2,
    kInterpolationBicubicA = 3,
    kInterpolationBicubicB = 4,
    kInterpolationBicubicC = 5,
};

// The names scripts use for the methods (the -interpolation value, the code
// it selects); option parsing and tests both read this one table.
using InterpolationName = std::pair<const char*, InterpolationMethod>;

inline constexpr std::array<InterpolationName, 5> kInterpolationNames{{
    {"point", kInterpolationPoint},
    {"linear", kInterpolationBilinear},
    {"cubic-a", kInterpolationBicubicA},
    {"cubic-b", kInterpolationBicubicB},
    {"cubic-c", kInterpolationBicubicC},
}};
