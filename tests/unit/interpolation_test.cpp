#include "interpolation/interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "interpolation/bicubic.h"
#include "test_images.h"

namespace {

using testimages::AccessorOf;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Source pixel (x, y) holds x + 10*y in r (and + 100 in g, + 200 in alpha),
// so a sample shows exactly which source pixel it came from; out of range
// reads as all zero, alpha included, which no source pixel has.
std::unique_ptr<Image> CodedArgb(uint32_t w, uint32_t h) {
    auto image = std::make_unique<Image>(kPixelFormatARGB, w, h);
    testimages::Fill(*image, [](int x, int y) {
        const auto code = static_cast<uint8_t>(x + 10 * y);
        return Pixel(static_cast<uint8_t>(200 + code), code, static_cast<uint8_t>(100 + code), 7);
    });
    return image;
}

std::unique_ptr<Image> CodedI16(uint32_t w, uint32_t h) {
    return testimages::I16Image(w, h, [](int x, int y) { return x + 10 * y; });
}

void ExpectSamePixel(const Pixel& actual, const Pixel& expected) {
    EXPECT_EQ(actual.Format(), expected.Format());
    EXPECT_EQ(actual.Value(), expected.Value());
    EXPECT_EQ(actual.Alpha(), expected.Alpha());
    EXPECT_EQ(actual.Red(), expected.Red());
    EXPECT_EQ(actual.Green(), expected.Green());
    EXPECT_EQ(actual.Blue(), expected.Blue());
}

TEST(Interpolation, ConstructorsSetTheCodeAndNoAccessor) {
    const std::pair<std::unique_ptr<Interpolation>, int> cases[] = {
        {std::make_unique<InterpolationPoint>(), 1},    {std::make_unique<InterpolationBilinear>(), 2},
        {std::make_unique<InterpolationBicubicA>(), 3}, {std::make_unique<InterpolationBicubicB>(), 4},
        {std::make_unique<InterpolationBicubicC>(), 5},
    };
    for (const auto& [method, code] : cases) {
        EXPECT_EQ(method->Method(), code);
        EXPECT_EQ(method->Accessor(), nullptr);
    }
}

TEST(Interpolation, WithoutAnAccessorEveryMethodAnswersTheZeroPixel) {
    std::unique_ptr<Interpolation> methods[] = {
        std::make_unique<InterpolationPoint>(), std::make_unique<InterpolationBilinear>(),
        std::make_unique<InterpolationBicubicA>(), std::make_unique<InterpolationBicubicB>(),
        std::make_unique<InterpolationBicubicC>()};
    for (auto& method : methods) {
        SCOPED_TRACE(method->Method());
        for (auto [x, y] : {std::pair{2.0, 2.0}, std::pair{2.5, 1.25}, std::pair{kNaN, 0.0}})
            ExpectSamePixel(method->Get(x, y), Pixel());
    }
}

TEST(InterpolationPoint, TruncatesXPlusHalfSoColumnZeroAnswersForTwoUnits) {
    // Column (or row) read for a coordinate on a 4 x 3 source; -1 is outside.
    const struct {
        double at;
        int col;  // along x, width 4
        int row;  // along y, height 3
    } cases[] = {
        {-1.6, -1, -1}, {-1.5, -1, -1}, {-1.4, 0, 0},  {-0.5, 0, 0},  {0.0, 0, 0},
        {0.49, 0, 0},   {0.5, 1, 1},    {1.49, 1, 1},  {1.5, 2, 2},   {2.49, 2, 2},
        {2.5, 3, -1},   {3.49, 3, -1},  {3.5, -1, -1}, {7.0, -1, -1}, {kNaN, -1, -1},
    };
    auto argb = CodedArgb(4, 3);
    auto i16 = CodedI16(4, 3);
    for (Image* image : {argb.get(), i16.get()}) {
        auto acc = AccessorOf(*image);
        InterpolationPoint point;
        point.SetAccessor(acc.get());
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "format " << image->Format() << " at " << c.at);
            // Along x, on row 1; along y, on column 2.
            const Pixel alongX = point.Get(c.at, 1.0);
            const Pixel alongY = point.Get(2.0, c.at);
            // An index of -1 asks the accessor for its out-of-range pixel.
            ExpectSamePixel(alongX, acc->Get(c.col, c.col < 0 ? -1 : 1));
            ExpectSamePixel(alongY, acc->Get(c.row < 0 ? -1 : 2, c.row));
        }
    }
    // The out-of-range pixels themselves.
    auto acc = AccessorOf(*argb);
    InterpolationPoint point;
    point.SetAccessor(acc.get());
    ExpectSamePixel(point.Get(-1.5, 0), Pixel(0, 0, 0, 0));
    auto acc16 = AccessorOf(*i16);
    point.SetAccessor(acc16.get());
    ExpectSamePixel(point.Get(0, 2.5), Pixel(int16_t{-32768}));
}

TEST(InterpolationPoint, ReadsOnePixelThroughGetOnly) {
    auto image = CodedArgb(4, 3);
    testimages::SpyAccessor spy(*image);
    InterpolationPoint point;
    point.SetAccessor(&spy);
    const Pixel p = point.Get(1.7, 0.2);
    EXPECT_EQ(p.Red(), 2);
    EXPECT_EQ(p.Alpha(), 202);  // passed on unchanged
    EXPECT_EQ(spy.reads, (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST(InterpolationBilinear, IntegerPositionsGiveThePixelWithTheAlphaOfP11) {
    auto argb = CodedArgb(5, 4);
    auto i16 = CodedI16(5, 4);
    auto acc = AccessorOf(*argb);
    auto acc16 = AccessorOf(*i16);
    InterpolationBilinear colour;
    InterpolationBilinear gray;
    colour.SetAccessor(acc.get());
    gray.SetAccessor(acc16.get());
    for (int j = 0; j <= 2; ++j) {
        for (int i = 0; i <= 3; ++i) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            const Pixel p = colour.Get(i, j);
            EXPECT_EQ(p.Format(), kPixelFormatARGB);
            EXPECT_EQ(p.Red(), i + 10 * j);
            EXPECT_EQ(p.Green(), 100 + i + 10 * j);
            EXPECT_EQ(p.Blue(), 7);
            EXPECT_EQ(p.Alpha(), 200 + (i + 1) + 10 * (j + 1));
            const Pixel q = gray.Get(i, j);
            EXPECT_EQ(q.Format(), kPixelFormatI16);
            EXPECT_EQ(q.Value(), i + 10 * j);
            EXPECT_EQ(q.Alpha() | q.Red() | q.Green() | q.Blue(), 0);
        }
    }
}

TEST(InterpolationBilinear, ReadsTheFourNeighboursThroughGetOnly) {
    auto image = CodedArgb(4, 3);
    testimages::SpyAccessor spy(*image);
    InterpolationBilinear bilinear;
    bilinear.SetAccessor(&spy);
    const Pixel p = bilinear.Get(1.3, 0.6);
    EXPECT_EQ(p.Alpha(), 200 + 12);  // the pixel at (x0 + 1, y0 + 1)
    std::vector<std::pair<int, int>> reads = spy.reads;
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
}

// A 2 x 2 corner at (x0, y0) = (0, 0) of a 3 x 3 source: the other pixels
// hold a value that would show if they were read.
struct Corner {
    int p00, p10, p01, p11;
};

Pixel BilinearColour(const Corner& c, double x, double y, uint8_t alpha11 = 255) {
    Image image(kPixelFormatARGB, 3, 3);
    testimages::Fill(image, [&](int px, int py) {
        const int values[2][2] = {{c.p00, c.p10}, {c.p01, c.p11}};
        const int v = (px < 2 && py < 2) ? values[py][px] : 99;
        const uint8_t a = (px == 1 && py == 1) ? alpha11 : 255;
        return Pixel(a, static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v));
    });
    auto acc = AccessorOf(image);
    InterpolationBilinear bilinear;
    bilinear.SetAccessor(acc.get());
    return bilinear.Get(x, y);
}

int BilinearGray(const Corner& c, double x, double y) {
    auto image = testimages::I16Image(3, 3, [&](int px, int py) {
        const int values[2][2] = {{c.p00, c.p10}, {c.p01, c.p11}};
        return (px < 2 && py < 2) ? values[py][px] : 9999;
    });
    auto acc = AccessorOf(*image);
    InterpolationBilinear bilinear;
    bilinear.SetAccessor(acc.get());
    return bilinear.Get(x, y).Value();
}

TEST(InterpolationBilinear, EachTermIsTruncatedBeforeTheSaturatingSum) {
    const struct {
        const char* what;
        Corner corner;
        double x, y;
        int colour;  // r = g = b of an ARGB source, -1 where not checked
        int gray;    // value of an I16 source, INT32_MIN where not checked
    } cases[] = {
        {"midpoint 255 | 0", {255, 0, 0, 0}, 0.5, 0, 127, 127},
        {"midpoint -3 | 0 truncates toward zero", {-3, 0, 0, 0}, 0.5, 0, -1, -1},
        {"x + 10y at the centre: 0 + 0 + 2 + 2", {0, 1, 10, 11}, 0.5, 0.5, 4, 4},
        // fx = -0.5: column 1 weighs -0.5, column 0 weighs 1.5.
        {"extrapolation left of column 0", {100, 200, 0, 0}, -0.5, 0, 150, 50},
        // Terms T11 = 8191, T01 = 24576, T00 = 45000 -> 32767, T10 = -24575:
        // summed T11, T01, T00, T10 the total saturates before T10 lowers it
        // (8192); summed T00 first it would end at 30692.
        {"I16 saturation follows the sum order", {10000, 32767, -32768, 32767}, -0.5, -0.5, -1, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.colour >= 0) {
            const Pixel p = BilinearColour(c.corner, c.x, c.y);
            EXPECT_EQ(p.Red(), c.colour);
            EXPECT_EQ(p.Green(), c.colour);
            EXPECT_EQ(p.Blue(), c.colour);
        }
        if (c.gray != INT32_MIN) {
            EXPECT_EQ(BilinearGray(c.corner, c.x, c.y), c.gray);
        }
    }
}

TEST(InterpolationBilinear, FlatAreaLosesToTruncationAndKeepsAlphaOfP11) {
    // (1.25, 1.75) on 3 x 3 of r, g, b = 50, 60, 70: weights 1/16, 3/16, 9/16,
    // 3/16, every term truncated on its own.
    Image image(kPixelFormatARGB, 3, 3);
    testimages::Fill(image, [](int x, int y) { return Pixel(static_cast<uint8_t>(10 * x + y), 50, 60, 70); });
    auto acc = AccessorOf(image);
    InterpolationBilinear bilinear;
    bilinear.SetAccessor(acc.get());
    const Pixel p = bilinear.Get(1.25, 1.75);
    EXPECT_EQ(p.Red(), 49);
    EXPECT_EQ(p.Green(), 58);
    EXPECT_EQ(p.Blue(), 69);
    EXPECT_EQ(p.Alpha(), 22);  // the pixel at (2, 2)
    EXPECT_EQ(BilinearColour({10, 20, 30, 40}, 0.5, 0.5, 17).Alpha(), 17);
}

TEST(InterpolationBilinear, BordersAndNarrowSourcesFallBackToThePointSample) {
    const struct {
        uint32_t w, h;
        double x, y;
    } cases[] = {
        // The strip from the last column, and from the last row, onwards.
        {4, 3, 3.0, 1.0},
        {4, 3, 3.4, 1.5},
        {4, 3, 3.6, 0.2},  // point sample of column 4: outside
        {4, 3, 3.99, 1.0},
        {4, 3, 1.5, 2.0},
        {4, 3, 0.3, 2.4},
        {4, 3, 1.0, 2.6},  // point sample of row 3: outside
        // Left of -1 and above -1 the first index is -1.
        {4, 3, -1.0, 1.0},
        {4, 3, -1.4, 1.0},
        {4, 3, -1.6, 1.0},
        {4, 3, 1.0, -1.2},
        {4, 3, kNaN, 1.0},
        {4, 3, 1.0, kNaN},
        // One pixel wide or high: never a 2 x 2 neighbourhood.
        {1, 5, 0.0, 0.0},
        {1, 5, 0.3, 2.5},
        {1, 5, -0.4, 3.7},
        {5, 1, 2.5, 0.0},
        {5, 1, 3.2, -0.3},
        {1, 1, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        std::unique_ptr<Image> images[] = {CodedArgb(c.w, c.h), CodedI16(c.w, c.h)};
        for (auto& image : images) {
            testimages::SpyAccessor spy(*image);
            InterpolationBilinear bilinear;
            bilinear.SetAccessor(&spy);
            InterpolationPoint point;
            auto acc = AccessorOf(*image);
            point.SetAccessor(acc.get());
            ExpectSamePixel(bilinear.Get(c.x, c.y), point.Get(c.x, c.y));
            EXPECT_EQ(spy.reads.size(), 1u) << "nothing but the point sample is read";
        }
    }
    // Just inside the strip the four samples are used: alpha of (3, 2), not (3, 1).
    auto image = CodedArgb(4, 3);
    auto acc = AccessorOf(*image);
    InterpolationBilinear bilinear;
    bilinear.SetAccessor(acc.get());
    EXPECT_EQ(bilinear.Get(2.99, 1.0).Alpha(), 200 + 23);
}

}  // namespace
