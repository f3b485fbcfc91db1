#include "image/pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

// Printed by gtest when a comparison fails, so both sides are readable.
struct Fields {
    int format;
    int value;
    int a, r, g, b;
    bool operator==(const Fields& o) const {
        return format == o.format && value == o.value && a == o.a && r == o.r && g == o.g && b == o.b;
    }
};
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{format " << f.format << ", value " << f.value << ", argb " << f.a << "," << f.r << "," << f.g << ","
              << f.b << "}";
}
Fields Of(const Pixel& p) { return {p.Format(), p.Value(), p.Alpha(), p.Red(), p.Green(), p.Blue()}; }

Pixel I16(int v) { return Pixel(static_cast<int16_t>(v)); }

TEST(PixelConstruction, DefaultsAndSetters) {
    EXPECT_EQ(Of(Pixel()), (Fields{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Of(Pixel(kPixelFormatRGB)), (Fields{5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Of(I16(-7)), (Fields{3, -7, 0, 0, 0, 0}));
    EXPECT_EQ(Of(Pixel(1, 2, 3, 4)), (Fields{6, 0, 1, 2, 3, 4}));

    Pixel p(9, 8, 7, 6);
    p.SetI16(-300);  // channels keep what they held
    EXPECT_EQ(Of(p), (Fields{3, -300, 9, 8, 7, 6}));
    p.SetARGB(1, 2, 3, 4);  // value keeps what it held
    EXPECT_EQ(Of(p), (Fields{6, -300, 1, 2, 3, 4}));
}

// Sums with both operators: the 16-bit value saturates at each end, channels at 255.
struct SumCase {
    Pixel left, right;
    Fields plus;       // left + right
    Fields plusEqual;  // left += right
};

TEST(PixelArithmetic, SaturatingSums) {
    const SumCase cases[] = {
        {I16(30000), I16(10000), {3, 32767, 0, 0, 0, 0}, {3, 32767, 255, 0, 0, 0}},
        {I16(-30000), I16(-10000), {3, -32768, 0, 0, 0, 0}, {3, -32768, 255, 0, 0, 0}},
        {I16(-5), I16(3), {3, -2, 0, 0, 0, 0}, {3, -2, 255, 0, 0, 0}},
        {Pixel(10, 200, 1, 2), Pixel(200, 100, 4, 253), {6, 0, 10, 255, 5, 255}, {6, 0, 255, 255, 5, 255}},
        {Pixel(10, 1, 2, 3), Pixel(200, 4, 5, 6), {6, 0, 10, 5, 7, 9}, {6, 0, 255, 5, 7, 9}},
        {Pixel(0, 0, 0, 0), Pixel(0, 0, 0, 0), {6, 0, 0, 0, 0, 0}, {6, 0, 255, 0, 0, 0}},
        // RGB sums like ARGB; + keeps the left alpha.
        {Pixel(kPixelFormatRGB), Pixel(kPixelFormatRGB), {5, 0, 0, 0, 0, 0}, {5, 0, 255, 0, 0, 0}},
        // Unknown format: + keeps only the format, += processes every field.
        {Pixel(PixelFormat(4)), Pixel(PixelFormat(4)), {4, 0, 0, 0, 0, 0}, {4, 0, 255, 0, 0, 0}},
        // Mismatch: the left format wins and the right fields are read as they are.
        {I16(5), Pixel(9, 1, 2, 3), {3, 5, 0, 0, 0, 0}, {3, 5, 255, 1, 2, 3}},
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << Of(c.left) << " + " << Of(c.right));
        EXPECT_EQ(Of(c.left + c.right), c.plus);
        Pixel acc = c.left;
        Pixel& ref = (acc += c.right);
        EXPECT_EQ(&ref, &acc);
        EXPECT_EQ(Of(acc), c.plusEqual);
    }
}

// Products clamp before they truncate toward zero; alpha is carried unscaled.
struct ProductCase {
    Pixel pixel;
    double factor;
    Fields expected;
};

TEST(PixelArithmetic, ClampThenTruncateProducts) {
    const ProductCase cases[] = {
        {I16(30000), 1.5, {3, 32767, 0, 0, 0, 0}},
        {I16(-30000), 1.5, {3, -32768, 0, 0, 0, 0}},
        {I16(-1), 0.5, {3, 0, 0, 0, 0, 0}},
        {I16(3), 0.9, {3, 2, 0, 0, 0, 0}},
        {I16(-3), 0.9, {3, -2, 0, 0, 0, 0}},
        {I16(100), -1.0, {3, -100, 0, 0, 0, 0}},
        {Pixel(77, 100, 200, 255), -0.25, {6, 0, 77, 0, 0, 0}},
        {Pixel(77, 100, 200, 255), 2.0, {6, 0, 77, 200, 255, 255}},
        {Pixel(77, 100, 200, 255), 0.999, {6, 0, 77, 99, 199, 254}},
        {Pixel(kPixelFormatRGB), 3.0, {5, 0, 0, 0, 0, 0}},
        {Pixel(PixelFormat(0)), 2.0, {0, 0, 0, 0, 0, 0}},
        {Pixel(PixelFormat(9)), 2.0, {9, 0, 0, 0, 0, 0}},
        // A NaN factor must not reach an undefined conversion.
        {I16(100), std::nan(""), {3, 0, 0, 0, 0, 0}},
        {Pixel(1, 100, 100, 100), std::nan(""), {6, 0, 1, 0, 0, 0}},
        {I16(1), HUGE_VAL, {3, 32767, 0, 0, 0, 0}},
        {I16(1), -HUGE_VAL, {3, -32768, 0, 0, 0, 0}},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << Of(c.pixel) << " * " << c.factor);
        EXPECT_EQ(Of(c.pixel * c.factor), c.expected);
    }
}

TEST(PixelArithmetic, ProductFieldsOfOtherKindAreZero) {
    Pixel i16(200, 1, 2, 3);
    i16.SetI16(10);  // carries stale channels
    EXPECT_EQ(Of(i16 * 1.0), (Fields{3, 10, 0, 0, 0, 0}));
    Pixel argb = I16(500);
    argb.SetARGB(4, 5, 6, 7);  // carries a stale value
    EXPECT_EQ(Of(argb * 1.0), (Fields{6, 0, 4, 5, 6, 7}));
}

}  // namespace
