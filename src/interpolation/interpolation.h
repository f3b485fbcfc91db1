#pragma once

#include <cstdint>
#include <limits>

#include "image/pixel.h"
#include "image/pixel_accessor.h"
#include "interpolation/interpolation_method.h"

// Column or row index of a real coordinate: truncation toward zero, not a
// floor (kept on purpose, doc/design.md). NaN, infinities and anything whose truncation leaves the signed
// 32-bit range give INT32_MIN, which no image contains.
inline int32_t TruncateToIndex(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// True when every position (col + i, row + j) with i and j from lo to hi lies
// inside the accessor's image: the answer of testing each with Contains, in
// 64 bits so that neighbours of an extreme index cannot overflow.
inline bool NeighbourhoodInside(const PixelAccessor& accessor, int32_t col, int32_t row, int lo, int hi) {
    const int64_t firstCol = int64_t{col} + lo;
    const int64_t lastCol = int64_t{col} + hi;
    const int64_t firstRow = int64_t{row} + lo;
    const int64_t lastRow = int64_t{row} + hi;
    return firstCol >= 0 && lastCol < int64_t{accessor.Width()} && firstRow >= 0 &&
           lastRow < int64_t{accessor.Height()};
}

// Samples a source image at a real-valued position through a borrowed
// accessor. Concrete classes supply Get; the code tells them apart.
class Interpolation {
public:
    virtual Pixel Get(double x, double y) const = 0;
    virtual ~Interpolation() = default;

    void SetAccessor(PixelAccessor* accessor) { accessor_ = accessor; }
    PixelAccessor* Accessor() const { return accessor_; }
    int32_t Method() const { return method_; }

protected:
    explicit Interpolation(int32_t method) : method_(method) {}

    // Nearest pixel: truncation of (x + 0.5), so column 0 answers for x in
    // (-1.5, 0.5). No bounds test of its own: the accessor answers outside.
    Pixel PointSample(double x, double y) const {
        return accessor_->Get(TruncateToIndex(x + 0.5), TruncateToIndex(y + 0.5));
    }

    int32_t method_;                     // InterpolationMethod code, fixed by the class
    PixelAccessor* accessor_ = nullptr;  // source accessor; borrowed
};

// Nearest neighbour; the fallback of every other method.
class InterpolationPoint final : public Interpolation {
public:
    InterpolationPoint() : Interpolation(kInterpolationPoint) {}
    Pixel Get(double x, double y) const override;
};

// 2 x 2 neighbourhood; point sample where a neighbour falls off the source.
class InterpolationBilinear final : public Interpolation {
public:
    InterpolationBilinear() : Interpolation(kInterpolationBilinear) {}
    Pixel Get(double x, double y) const override;
};
