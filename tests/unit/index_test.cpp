// Conversion of real coordinates to indices and the neighbourhood bounds test,
// at the values where a plain cast or plain int arithmetic would be undefined.
// Run once under -fsanitize=undefined,float-cast-overflow to see that none is.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>

#include "interpolation/bicubic.h"
#include "interpolation/interpolation.h"
#include "test_images.h"

namespace {

using testimages::AccessorOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(TruncateToIndex, TruncatesTowardZero) {
    const struct {
        double v;
        int32_t index;
    } cases[] = {
        {0.0, 0},  {-0.0, 0},  {0.49, 0},  {0.5, 0},   {0.999, 0}, {1.0, 1},      {2.7, 2},
        {-0.5, 0}, {-0.99, 0}, {-1.0, -1}, {-1.5, -1}, {-2.7, -2}, {4.9e-324, 0},  // smallest subnormal
    };
    for (const auto& c : cases) EXPECT_EQ(TruncateToIndex(c.v), c.index) << c.v;
}

TEST(TruncateToIndex, EverythingOutsideTheIntRangeGivesIntMin) {
    const double justBelow2p31 = std::nextafter(2147483648.0, 0.0);  // 2147483647.9999998
    const struct {
        double v;
        int32_t index;
    } cases[] = {
        {kNaN, kMin},
        {-kNaN, kMin},
        {kInf, kMin},
        {-kInf, kMin},
        {1e300, kMin},
        {-1e300, kMin},
        {2147483647.0, kMax},
        {justBelow2p31, kMax},
        {2147483648.0, kMin},  // 2^31 no longer fits: not clamped to INT32_MAX
        {2147483648.5, kMin},
        {4294967296.0, kMin},  // 2^32, which a wrapping conversion would turn into 0
        {-2147483647.0, -2147483647},
        {-2147483648.0, kMin},  // fits exactly
        {-2147483648.9, kMin},  // truncates to -2^31, which still fits
        {-2147483649.0, kMin},
        {-4294967296.0, kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(TruncateToIndex(c.v), c.index) << std::setprecision(17) << c.v;
}

// NeighbourhoodInside must answer exactly what testing every neighbour with
// Contains answers.
bool ContainsAll(const PixelAccessor& acc, int64_t col, int64_t row, int lo, int hi) {
    for (int64_t j = row + lo; j <= row + hi; ++j) {
        for (int64_t i = col + lo; i <= col + hi; ++i) {
            if (i < kMin || i > kMax || j < kMin || j > kMax) return false;
            if (!acc.Contains(static_cast<int>(i), static_cast<int>(j))) return false;
        }
    }
    return true;
}

TEST(NeighbourhoodInside, AgreesWithContainsOnEveryNeighbour) {
    // Not square, so that a swapped width and height shows.
    for (auto [w, h] : {std::pair{5u, 3u}, std::pair{3u, 6u}, std::pair{1u, 1u}, std::pair{4u, 4u}}) {
        Image image(kPixelFormatARGB, w, h);
        auto acc = AccessorOf(image);
        for (auto [lo, hi] : {std::pair{0, 1}, std::pair{-1, 2}}) {
            for (int row = -3; row <= int(h) + 2; ++row) {
                for (int col = -3; col <= int(w) + 2; ++col) {
                    EXPECT_EQ(NeighbourhoodInside(*acc, col, row, lo, hi), ContainsAll(*acc, col, row, lo, hi))
                        << w << "x" << h << " at " << col << "," << row << " from " << lo << " to " << hi;
                }
            }
        }
    }
}

TEST(NeighbourhoodInside, ExtremeIndicesAreOutsideWithoutOverflow) {
    Image image(kPixelFormatARGB, 4, 4);
    auto acc = AccessorOf(image);
    ASSERT_TRUE(NeighbourhoodInside(*acc, 1, 1, -1, 2));
    for (auto [col, row] : {std::pair{kMax, 1}, std::pair{1, kMax}, std::pair{kMax - 1, kMax - 1}, std::pair{kMin, 1},
                            std::pair{1, kMin}, std::pair{kMin, kMin}, std::pair{kMax, kMin}}) {
        EXPECT_FALSE(NeighbourhoodInside(*acc, col, row, -1, 2)) << col << "," << row;
        EXPECT_FALSE(NeighbourhoodInside(*acc, col, row, 0, 1)) << col << "," << row;
    }
}

// Every method at a position whose index is INT32_MIN or INT32_MAX, or would
// be out of range: the bounds tests reject it and the answer is the source's
// out-of-range pixel.
TEST(Interpolation, ExtremePositionsReadTheOutOfRangePixel) {
    auto source = testimages::I16Image(8, 8, [](int x, int y) { return 100 + x + 10 * y; });
    auto acc = AccessorOf(*source);
    std::unique_ptr<Interpolation> methods[] = {
        std::make_unique<InterpolationPoint>(), std::make_unique<InterpolationBilinear>(),
        std::make_unique<InterpolationBicubicA>(), std::make_unique<InterpolationBicubicB>(),
        std::make_unique<InterpolationBicubicC>()};
    const double extremes[] = {kNaN,          kInf,          -kInf,         2147483647.0, 2147483646.6, 2147483648.0,
                               -2147483648.0, -2147483647.6, -2147483649.0, 1e300,        -1e300};
    for (auto& method : methods) {
        method->SetAccessor(acc.get());
        for (double e : extremes) {
            for (auto [x, y] : {std::pair{e, 3.0}, std::pair{3.0, e}, std::pair{e, e}}) {
                const Pixel p = method->Get(x, y);
                EXPECT_EQ(p.Format(), kPixelFormatI16);
                EXPECT_EQ(p.Value(), -32768) << "method " << method->Method() << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
