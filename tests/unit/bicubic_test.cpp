#include "interpolation/bicubic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "test_images.h"

namespace {

using testimages::AccessorOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::unique_ptr<InterpolationBicubic> Kernel(int code) {
    switch (code) {
    case 3: return std::make_unique<InterpolationBicubicA>();
    case 4: return std::make_unique<InterpolationBicubicB>();
    default: return std::make_unique<InterpolationBicubicC>();
    }
}

TEST(BicubicWeight, KernelValues) {
    // Every piece is evaluated on exact binary fractions here, so each value
    // is exact or one correctly rounded division by 6.
    const struct {
        double t, a, b, c;
    } cases[] = {
        {0.0, 4.0 / 6, 1.0, 1.0}, {0.5, 2.875 / 6, 0.5625, 0.625},
        {1.0, 1.0 / 6, 0.0, 0.0}, {1.5, 0.125 / 6, -0.0625, -0.125},
        {2.0, 0.0, 0.0, 0.0},     {-0.5, 0.0, 0.0, 0.0},
        {2.5, 0.0, 0.0, 0.0},     {kNaN, 0.0, 0.0, 0.0},
        {kInf, 0.0, 0.0, 0.0},    {-kInf, 0.0, 0.0, 0.0},
    };
    const InterpolationBicubicA a;
    const InterpolationBicubicB b;
    const InterpolationBicubicC c;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.t);
        EXPECT_EQ(a.Weight(k.t), k.a);
        EXPECT_EQ(b.Weight(k.t), k.b);
        EXPECT_EQ(c.Weight(k.t), k.c);
    }
    // At 2 every kernel gives +0, as beyond it: whether 2 counts as inside
    // the outer piece changes no weight, not even the sign of a zero.
    for (const double w : {a.Weight(2.0), b.Weight(2.0), c.Weight(2.0)}) EXPECT_FALSE(std::signbit(w));
    // The B-spline's familiar fractions.
    EXPECT_DOUBLE_EQ(a.Weight(0), 2.0 / 3);
    EXPECT_DOUBLE_EQ(a.Weight(1), 1.0 / 6);
    EXPECT_DOUBLE_EQ(a.Weight(1.5), 1.0 / 48);
}

TEST(BicubicWeight, ColumnWeightsSumToOne) {
    const double justBelowOne = std::nextafter(1.0, 0.0);
    for (int code : {3, 4, 5}) {
        auto kernel = Kernel(code);
        for (double fx : {0.0, 1e-9, 0.1, 0.25, 1.0 / 3, 0.5, 0.6180339887, 0.75, 0.9, 0.999999, justBelowOne}) {
            // The four distances as the sampler forms them.
            const double sum =
                kernel->Weight(fx + 1) + kernel->Weight(fx) + kernel->Weight(1 - fx) + kernel->Weight((1 - fx) + 1);
            EXPECT_NEAR(sum, 1.0, 1e-12) << "code " << code << " fx " << fx;
        }
    }
}

// A flat 8 x 8 area of one value, colour (r = g = b, alpha 255) or 16-bit.
int SampleFlat(int code, bool colour, int value, double x, double y) {
    auto image = colour ? testimages::GrayArgbImage(8, 8, [&](int, int) { return value; })
                        : testimages::I16Image(8, 8, [&](int, int) { return value; });
    auto acc = AccessorOf(*image);
    auto kernel = Kernel(code);
    kernel->SetAccessor(acc.get());
    const Pixel p = kernel->Get(x, y);
    if (!colour) return p.Value();
    EXPECT_EQ(p.Green(), p.Red());
    EXPECT_EQ(p.Blue(), p.Red());
    return p.Red();
}

TEST(InterpolationBicubic, FlatAreas) {
    const struct {
        int code;
        bool colour;
        int value;
        double x, y;
        int expected;
    } cases[] = {
        // The B-spline smooths and loses to the double truncation.
        {3, true, 240, 3, 3, 234},
        {3, true, 240, 3.5, 3.5, 236},
        {3, false, 1000, 3, 3, 994},
        {3, false, 1000, 3.5, 3.5, 988},
        // Dropped negative lobes lift a colour area between pixels.
        {4, true, 240, 3.5, 3.5, 255},
        {4, true, 240, 3.25, 3, 255},
        {5, true, 240, 3.5, 3.5, 255},
        {5, true, 240, 3.25, 3, 255},
        {4, false, 1000, 3.5, 3.5, 1000},
        {5, false, 1000, 3.5, 3.5, 996},
        // The convolution kernels interpolate.
        {4, true, 240, 3, 3, 240},
        {5, true, 240, 3, 3, 240},
        {4, false, 1000, 3, 3, 1000},
        {5, false, 1000, 3, 3, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SampleFlat(c.code, c.colour, c.value, c.x, c.y), c.expected)
            << "code " << c.code << (c.colour ? " colour " : " 16-bit ") << c.value << " at " << c.x << "," << c.y;
    }
}

TEST(InterpolationBicubic, VerticalStep) {
    // Columns 0 to 2 hold 0, columns 3 to 7 hold 200, on all rows.
    const auto step = [](int x, int) { return x < 3 ? 0 : 200; };
    auto colour = testimages::GrayArgbImage(8, 8, step);
    auto gray = testimages::I16Image(8, 8, step);
    auto colourAcc = AccessorOf(*colour);
    auto grayAcc = AccessorOf(*gray);
    const struct {
        double x;
        int colour[3];  // codes 3, 4, 5
        int gray[3];
    } cases[] = {
        {3.5, {188, 224, 250}, {188, 212, 225}},
        // Colour overshoot below 0 is dropped; the 16-bit value keeps it.
        {1.5, {2, 0, 0}, {2, -12, -25}},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 3; ++k) {
            auto kernel = Kernel(3 + k);
            SCOPED_TRACE(::testing::Message() << "code " << 3 + k << " at " << c.x << ",3");
            kernel->SetAccessor(colourAcc.get());
            const Pixel p = kernel->Get(c.x, 3);
            EXPECT_EQ(p.Red(), c.colour[k]);
            EXPECT_EQ(p.Alpha(), 255);
            kernel->SetAccessor(grayAcc.get());
            EXPECT_EQ(kernel->Get(c.x, 3).Value(), c.gray[k]);
        }
    }
}

TEST(InterpolationBicubic, ColumnWeightScalesFirst) {
    // Code 3 on the step at (3.5, 3.25): column weights 1/48, 23/48, 23/48,
    // 1/48 and row weights near 0.070, 0.612, 0.315, 0.003. Column 3 gives
    // 200 * 23/48 -> 95, then 95 * 0.070 -> 6, ... for a total of 189; scaled
    // by the row weight first the truncations fall elsewhere and give 191.
    auto colour = testimages::GrayArgbImage(8, 8, [](int x, int) { return x < 3 ? 0 : 200; });
    auto acc = AccessorOf(*colour);
    InterpolationBicubicA kernel;
    kernel.SetAccessor(acc.get());
    EXPECT_EQ(kernel.Get(3.5, 3.25).Red(), 189);
}

TEST(InterpolationBicubic, SixteenBitSumsSaturateRowByRow) {
    // Column x0 - 1 holds -32768, the rest 32767, sampled at (3.5, 3.5). The
    // rows are summed top to bottom, each left to right; the running total
    // saturates in the second row and the last row pulls it down again.
    // Summed column by column the totals would be 26112 and 29568.
    auto image = testimages::I16Image(8, 8, [](int x, int) { return x == 2 ? -32768 : 32767; });
    auto acc = AccessorOf(*image);
    for (auto [code, expected] : {std::pair{5, 25089}, std::pair{4, 29313}}) {
        auto kernel = Kernel(code);
        kernel->SetAccessor(acc.get());
        EXPECT_EQ(kernel->Get(3.5, 3.5).Value(), expected) << "code " << code;
    }
}

TEST(InterpolationBicubic, ConvolutionKernelsReproduceEveryInnerPixel) {
    // 8 x 6, not square, with coded pixels: (x, y) holds x + 10*y.
    Image colour(kPixelFormatARGB, 8, 6);
    testimages::Fill(colour, [](int x, int y) {
        const int code = x + 10 * y;
        return Pixel(3, static_cast<uint8_t>(code), static_cast<uint8_t>(3 * code), static_cast<uint8_t>(250 - code));
    });
    auto gray = testimages::I16Image(8, 6, [](int x, int y) { return (x + 10 * y) * 397 - 15000; });
    auto colourAcc = AccessorOf(colour);
    auto grayAcc = AccessorOf(*gray);
    for (int code : {4, 5}) {
        auto kernel = Kernel(code);
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 5; ++i) {
                SCOPED_TRACE(::testing::Message() << "code " << code << " at " << i << "," << j);
                const int c = i + 10 * j;
                kernel->SetAccessor(colourAcc.get());
                const Pixel p = kernel->Get(i, j);
                EXPECT_EQ(p.Red(), c);
                EXPECT_EQ(p.Green(), 3 * c);
                EXPECT_EQ(p.Blue(), 250 - c);
                EXPECT_EQ(p.Alpha(), 255);  // set by the accumulation, not read
                kernel->SetAccessor(grayAcc.get());
                EXPECT_EQ(kernel->Get(i, j).Value(), c * 397 - 15000);
            }
        }
    }
}

TEST(InterpolationBicubic, ReadsTheSixteenNeighboursThroughGetOnly) {
    auto image = testimages::I16Image(8, 8, [](int x, int y) { return x + 10 * y; });
    testimages::SpyAccessor spy(*image);
    InterpolationBicubicB kernel;
    kernel.SetAccessor(&spy);
    kernel.Get(3.25, 2.75);
    std::vector<std::pair<int, int>> expected;
    for (int col = 2; col <= 5; ++col)
        for (int row = 1; row <= 4; ++row) expected.emplace_back(col, row);
    // Sixteen reads, one per neighbour: the accumulator's format comes from a
    // sample already read.
    std::vector<std::pair<int, int>> reads = spy.reads;
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, expected);
}

TEST(InterpolationBicubic, PointSampleWhereTheNeighbourhoodLeavesTheSource) {
    // Alpha 0 everywhere: the accumulation makes it 255, the point sample
    // keeps the source's 0, so alpha tells which path answered.
    const struct {
        uint32_t w, h;
        double x, y;
        bool full;
    } cases[] = {
        {6, 6, 0.9, 2, false},
        {6, 6, 0.999, 2, false},
        {6, 6, 1.0, 2, true},
        {6, 6, 2.5, 2, true},
        {6, 6, 3.99, 2, true},
        {6, 6, 4.0, 2, false},
        {6, 6, 5.9, 2, false},
        {6, 6, -0.5, 2, false},
        {6, 6, 2, 0.9, false},
        {6, 6, 2, 1.0, true},
        {6, 6, 2, 3.99, true},
        {6, 6, 2, 4.0, false},
        {6, 6, kNaN, 2, false},
        {6, 6, 2, kNaN, false},
        // Narrower or lower than 4 pixels: never a full neighbourhood.
        {3, 8, 1.0, 3, false},
        {8, 3, 3, 1.0, false},
        {4, 4, 1.0, 1.0, true},
        {4, 4, 1.5, 1.99, true},
        {4, 4, 2.0, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        Image image(kPixelFormatARGB, c.w, c.h);
        testimages::Fill(image, [](int x, int y) { return Pixel(0, static_cast<uint8_t>(x + 10 * y), 9, 9); });
        auto acc = AccessorOf(image);
        testimages::SpyAccessor spy(image);
        InterpolationPoint point;
        point.SetAccessor(acc.get());
        const Pixel expectedPoint = point.Get(c.x, c.y);
        for (int code : {3, 4, 5}) {
            auto kernel = Kernel(code);
            kernel->SetAccessor(&spy);
            spy.reads.clear();
            const Pixel p = kernel->Get(c.x, c.y);
            if (c.full) {
                EXPECT_EQ(p.Alpha(), 255) << "code " << code;
                EXPECT_EQ(spy.reads.size(), 16u) << "code " << code;
            } else {
                EXPECT_EQ(p.Format(), expectedPoint.Format());
                EXPECT_EQ(p.Alpha(), 0) << "code " << code;
                EXPECT_EQ(p.Red(), expectedPoint.Red()) << "code " << code;
                EXPECT_EQ(spy.reads.size(), 1u) << "code " << code << ": nothing but the point sample is read";
            }
        }
    }
}

}  // namespace
