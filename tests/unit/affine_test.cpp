#include "geometry/affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "geometry/matrix3.h"
#include "image/image.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Matrix3 Rows(std::array<double, 3> r0, std::array<double, 3> r1, std::array<double, 3> r2) { return {r0, r1, r2}; }

void ExpectMatrix(const Matrix3& actual, const Matrix3& expected) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(actual[i][j], expected[i][j]) << "element [" << i << "][" << j << "]";
}

// Only the two sizes matter to Load; the format is incidental.
void LoadFor(Affine& affine, uint32_t dw, uint32_t dh, uint32_t sw, uint32_t sh) {
    const Image destination(kPixelFormatARGB, dw, dh);
    const Image source(kPixelFormatARGB, sw, sh);
    affine.Load(destination, source);
}

Point2D Map(const Affine& affine, double x, double y) {
    Point2D out(-12345, -12345);
    affine.Transform(Point2D(x, y), out);
    return out;
}

TEST(Matrix3, ZeroIdentityCopyAndAt) {
    Matrix3 m = Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(MatrixAt(m, 1, 2), 6);  // [row][col], not [col][row]
    EXPECT_EQ(MatrixAt(m, 2, 1), 8);

    Matrix3 copy{};
    MatrixCopy(copy, m);
    ExpectMatrix(copy, m);

    MatrixZero(m);
    ExpectMatrix(m, Matrix3{});
    m = Rows({9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    MatrixIdentity(m);
    ExpectMatrix(m, Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    ExpectMatrix(copy, Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 9}));  // a copy, not an alias
}

TEST(Matrix3, MultiplyPutsTheFirstFactorOnTheLeft) {
    const Matrix3 a = Rows({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
    const Matrix3 b = Rows({2, 0, 1}, {1, 3, 0}, {0, 1, 4});
    ExpectMatrix(MatrixMultiply(a, b), Rows({4, 9, 13}, {13, 21, 28}, {22, 34, 47}));
    ExpectMatrix(MatrixMultiply(b, a), Rows({9, 12, 16}, {13, 17, 21}, {32, 37, 46}));

    // Translation then scale: the translation is not scaled; the other way it is.
    ExpectMatrix(MatrixMultiply(MatrixTranslation(3, 4), MatrixScale(2)), Rows({2, 0, 3}, {0, 2, 4}, {0, 0, 1}));
    ExpectMatrix(MatrixMultiply(MatrixScale(2), MatrixTranslation(3, 4)), Rows({2, 0, 6}, {0, 2, 8}, {0, 0, 1}));
}

TEST(Matrix3, MultiplySumsTheProductsInColumnOrder) {
    // Summed k = 0, 1, 2 the huge terms cancel first and the 1 survives; any
    // other grouping adds the 1 to a huge term, where it is lost.
    const Matrix3 a = Rows({1e16, -1e16, 1}, {0, 1, 0}, {0, 0, 1});
    const Matrix3 ones = Rows({1, 0, 0}, {1, 1, 0}, {1, 0, 1});
    EXPECT_EQ(MatrixMultiply(a, ones)[0][0], 1.0);
}

TEST(Matrix3, RotationTakesTheRoundedConstantBeforeTheDivision) {
    // 7 and 135 degrees are angles where degrees * (3.1415926 / 180) or
    // degrees / 180 * 3.1415926 round to another angle, whose sine or cosine
    // then differs in the last bit.
    for (double degrees : {0.0, 30.0, 90.0, -90.0, 7.0, 135.0, 180.0, -33.3}) {
        SCOPED_TRACE(degrees);
        const double t = degrees * 3.1415926 / 180;
        ExpectMatrix(MatrixRotation(degrees),
                     Rows({std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}));
    }
    // A quarter turn keeps the residue of the rounded constant, not 6e-17.
    const Matrix3 quarter = MatrixRotation(90);
    EXPECT_DOUBLE_EQ(quarter[0][0], 2.6794896585028633e-08);
    EXPECT_DOUBLE_EQ(quarter[1][0], 0.99999999999999967);
    EXPECT_DOUBLE_EQ(quarter[0][1], -0.99999999999999967);
}

TEST(Matrix3, ScaleTranslationAndMirror) {
    ExpectMatrix(MatrixScale(-2.5), Rows({-2.5, 0, 0}, {0, -2.5, 0}, {0, 0, 1}));
    ExpectMatrix(MatrixTranslation(3.5, -7), Rows({1, 0, 3.5}, {0, 1, -7}, {0, 0, 1}));
    ExpectMatrix(MatrixMirror(false, false), Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    ExpectMatrix(MatrixMirror(true, false), Rows({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}));
    ExpectMatrix(MatrixMirror(false, true), Rows({1, 0, 0}, {0, -1, 0}, {0, 0, 1}));
    ExpectMatrix(MatrixMirror(true, true), Rows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}));
}

TEST(Affine, NeverLoadedMapsEveryPointToItself) {
    Affine affine;
    EXPECT_EQ(affine.Scale(), 1.0);
    EXPECT_EQ(affine.Angle(), 0.0);
    EXPECT_EQ(affine.XPan(), 0.0);
    EXPECT_EQ(affine.YPan(), 0.0);
    EXPECT_FALSE(affine.HMirror());
    EXPECT_FALSE(affine.VMirror());
    ExpectMatrix(affine.Matrix(), Rows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}));

    // Setters leave the matrix alone, so they change nothing before a Load.
    affine.SetScale(3);
    affine.SetAngle(45);
    affine.SetPan(4, 5);
    affine.SetMirror(true, true);
    for (auto [x, y] : {std::pair{3.0, 7.0}, std::pair{-2.5, 1e6}, std::pair{0.0, 0.0}}) {
        const Point2D out = Map(affine, x, y);
        EXPECT_EQ(out.X(), x);
        EXPECT_EQ(out.Y(), y);
    }
}

TEST(Affine, SettersStoreTheirValuesUnchecked) {
    Affine affine;
    affine.SetScale(-0.5);
    affine.SetAngle(1e9);
    affine.SetPan(-3.25, 1e300);
    affine.SetMirror(true, false);
    EXPECT_EQ(affine.Scale(), -0.5);
    EXPECT_EQ(affine.Angle(), 1e9);
    EXPECT_EQ(affine.XPan(), -3.25);
    EXPECT_EQ(affine.YPan(), 1e300);
    EXPECT_TRUE(affine.HMirror());
    EXPECT_FALSE(affine.VMirror());
    affine.SetMirror(false, true);
    EXPECT_FALSE(affine.HMirror());
    EXPECT_TRUE(affine.VMirror());
}

TEST(Affine, OnlyTheNextLoadPicksUpNewParametersAndSizes) {
    Affine affine;
    LoadFor(affine, 4, 4, 4, 4);
    affine.SetScale(2);
    EXPECT_EQ(Map(affine, 0, 0).X(), 0.0);  // still the identity of the first Load
    LoadFor(affine, 4, 4, 4, 4);
    EXPECT_EQ(Map(affine, 0, 0).X(), 1.0);
    // Each Load replaces the matrix: new sizes, same parameters.
    LoadFor(affine, 8, 8, 2, 2);
    EXPECT_EQ(Map(affine, 0, 0).X(), -1.0);
    EXPECT_EQ(Map(affine, 0, 0).Y(), -1.0);
}

TEST(Affine, DefaultsOnEqualSizesMapEveryPixelToItself) {
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{4u, 4u}, std::pair{5u, 3u}, std::pair{2u, 7u}}) {
        Affine affine;
        LoadFor(affine, w, h, w, h);
        for (uint32_t row = 0; row < h; ++row) {
            for (uint32_t col = 0; col < w; ++col) {
                const Point2D out = Map(affine, col, row);
                EXPECT_EQ(out.X(), col) << w << "x" << h;
                EXPECT_EQ(out.Y(), row) << w << "x" << h;
            }
        }
    }
}

struct Params {
    uint32_t dw, dh, sw, sh;  // destination and source sizes
    double scale = 1, angle = 0, xpan = 0, ypan = 0;
    bool hmirror = false, vmirror = false;
};

Affine Loaded(const Params& p) {
    Affine affine;
    affine.SetScale(p.scale);
    affine.SetAngle(p.angle);
    affine.SetPan(p.xpan, p.ypan);
    affine.SetMirror(p.hmirror, p.vmirror);
    LoadFor(affine, p.dw, p.dh, p.sw, p.sh);
    return affine;
}

// Single figures, each exact in both the matrix and the closed form.
TEST(Affine, FiguresOfTheMapping) {
    struct Case {
        const char* what;
        Params params;
        double col, row, x, y;
    };
    const Case cases[] = {
        {"larger destination, top-left", {4, 4, 2, 2}, 0, 0, -1, -1},
        {"larger destination, centre", {4, 4, 2, 2}, 2, 2, 1, 1},
        {"real halves, not integer ones", {5, 3, 4, 3}, 0, 0, -0.5, 0},
        {"scale 2, top-left", {4, 4, 4, 4, 2}, 0, 0, 1, 1},
        {"scale 2 keeps the centre", {4, 4, 4, 4, 2}, 2, 2, 2, 2},
        {"hmirror: w - col, not w - 1 - col", {5, 3, 5, 3, 1, 0, 0, 0, true}, 0, 0, 5, 0},
        {"hmirror, last column", {5, 3, 5, 3, 1, 0, 0, 0, true}, 4, 2, 1, 2},
        {"vmirror: h - row", {5, 3, 5, 3, 1, 0, 0, 0, false, true}, 1, 0, 1, 3},
        {"xpan moves the picture right", {20, 20, 20, 20, 1, 0, 10}, 15, 3, 5, 3},
        {"ypan moves the picture down", {20, 20, 20, 20, 1, 0, 0, 10}, 15, 3, 15, -7},
        {"pan counts source pixels", {100, 100, 100, 100, 2, 0, 10}, 70, 50, 50, 50},
        {"hmirror turns a positive xpan left", {20, 20, 20, 20, 1, 0, 3, 0, true}, 7, 10, 10, 10},
        {"negative scale: w - col, h - row", {6, 4, 6, 4, -1}, 0, 0, 6, 4},
        {"negative scale, inner pixel", {6, 4, 6, 4, -1}, 5, 1, 1, 3},
        {"scale -0.5 is used as it is", {4, 4, 4, 4, -0.5}, 3, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Point2D out = Map(Loaded(c.params), c.col, c.row);
        EXPECT_EQ(out.X(), c.x);
        EXPECT_EQ(out.Y(), c.y);
    }
}

TEST(Affine, TransformAddsTheTranslationLast) {
    const Affine affine = Loaded({11, 8, 9, 7, 1.3, 30, 0.75, -0.5, false, true});
    const Matrix3& m = affine.Matrix();
    int regroupedDiffers = 0;
    for (double y = 0; y < 8; ++y) {
        for (double x = 0; x < 11; ++x) {
            const Point2D out = Map(affine, x, y);
            EXPECT_EQ(out.X(), (m[0][0] * x + m[0][1] * y) + m[0][2]) << x << "," << y;
            EXPECT_EQ(out.Y(), (m[1][0] * x + m[1][1] * y) + m[1][2]) << x << "," << y;
            regroupedDiffers += out.X() != m[0][0] * x + (m[0][1] * y + m[0][2]);
        }
    }
    // The check has teeth: another grouping rounds differently somewhere here.
    EXPECT_GT(regroupedDiffers, 0);
}

TEST(Affine, QuarterTurnIsClockwiseWithTheConstantsResidue) {
    const Affine affine = Loaded({4, 4, 4, 4, 1, 90});
    // The pixel right of the centre shows the source pixel above it.
    const Point2D right = Map(affine, 3, 2);
    EXPECT_NEAR(right.X(), 2.0000000268, 1e-10);
    EXPECT_GT(right.X() - 2.0, 2.6e-8);  // pi rounded to 3.1415926 leaves this much
    EXPECT_NEAR(right.Y(), 1.0, 1e-12);
    // The pixel above the centre shows the source pixel left of it.
    const Point2D above = Map(affine, 2, 1);
    EXPECT_NEAR(above.X(), 1.0, 1e-12);
    EXPECT_NEAR(above.Y(), 2.0, 1e-7);
}

// u, v relative to the destination centre, mirrored, turned, unscaled and
// placed relative to the panned source centre.
Point2D ClosedForm(const Params& p, double col, double row) {
    double u = col - p.dw / 2.0;
    double v = row - p.dh / 2.0;
    if (p.hmirror) u = -u;
    if (p.vmirror) v = -v;
    const double t = p.angle * 3.1415926 / 180;
    return Point2D(p.sw / 2.0 - p.xpan + (u * std::cos(t) + v * std::sin(t)) / p.scale,
                   p.sh / 2.0 - p.ypan + (-u * std::sin(t) + v * std::cos(t)) / p.scale);
}

TEST(Affine, MatrixAgreesWithTheClosedForm) {
    struct Case {
        Params params;
        // Without rotation and with a power-of-two scale every intermediate
        // value is exact in both orders, so they must agree to the bit. A
        // rotation or another scale makes both round: the matrix multiplies by
        // 1/scale before summing and folds the centre offsets into its
        // translation column, the closed form sums first and divides last.
        // Positions here stay below 100, where such rounding is a few 1e-14;
        // 1e-11 is far below any real fault (the full-precision pi alone moves
        // a point 2.7e-8 per pixel of radius at a quarter turn).
        bool exact;
    };
    const Case cases[] = {
        {{4, 4, 4, 4}, true},
        {{5, 3, 5, 3}, true},
        {{4, 4, 2, 2}, true},
        {{5, 7, 4, 6}, true},
        {{8, 6, 4, 3, 2}, true},
        {{3, 5, 6, 10, 0.5, 0, 1.5, -2}, true},
        {{6, 4, 6, 4, -1}, true},
        {{5, 5, 5, 5, 1, 0, 0, 0, true, false}, true},
        {{6, 4, 6, 4, 1, 0, 0, 0, false, true}, true},
        {{7, 5, 9, 3, 2, 0, 3, -1, true, true}, true},
        {{4, 4, 4, 4, 1, 90}, false},
        {{7, 5, 9, 3, 1, 30}, false},
        {{9, 6, 5, 8, 3, 45, 2.5, -1.25}, false},
        {{6, 6, 6, 6, 0.7, -120, 0, 0, true, false}, false},
        {{101, 64, 33, 50, 1.75, 7, 10, 20, false, true}, false},
        {{4, 4, 4, 4, 1000}, false},
        {{5, 4, 5, 4, 1000.5, 135, -1, 2}, false},
        {{4, 4, 4, 4, -0.5, 200, 1, 1, true, true}, false},
        {{16, 9, 3, 5, 0.25, 33.3, -4, 7}, false},
        {{2, 3, 7, 1, 1.5, -90, 0, 0, true, true}, false},
    };
    for (const Case& c : cases) {
        const Params& p = c.params;
        SCOPED_TRACE(::testing::Message()
                     << p.dw << "x" << p.dh << " <- " << p.sw << "x" << p.sh << " scale " << p.scale << " angle "
                     << p.angle << " pan " << p.xpan << "," << p.ypan << " mirror " << p.hmirror << p.vmirror);
        const Affine affine = Loaded(p);
        std::vector<std::pair<double, double>> points;
        for (uint32_t row = 0; row < p.dh; ++row)
            for (uint32_t col = 0; col < p.dw; ++col) points.emplace_back(col, row);
        // The centre, positions between and beyond the pixels.
        points.insert(points.end(), {{p.dw / 2.0, p.dh / 2.0}, {0.25, 0.75}, {-1, -1}, {p.dw, p.dh}});
        for (auto [col, row] : points) {
            const Point2D expected = ClosedForm(p, col, row);
            const Point2D out = Map(affine, col, row);
            if (c.exact) {
                EXPECT_EQ(out.X(), expected.X()) << "at " << col << "," << row;
                EXPECT_EQ(out.Y(), expected.Y()) << "at " << col << "," << row;
            } else {
                EXPECT_NEAR(out.X(), expected.X(), 1e-11) << "at " << col << "," << row;
                EXPECT_NEAR(out.Y(), expected.Y(), 1e-11) << "at " << col << "," << row;
            }
        }
        // The destination centre shows the panned source centre.
        const Point2D centre = Map(affine, p.dw / 2.0, p.dh / 2.0);
        EXPECT_NEAR(centre.X(), p.sw / 2.0 - p.xpan, 1e-11);
        EXPECT_NEAR(centre.Y(), p.sh / 2.0 - p.ypan, 1e-11);
    }
}

TEST(Affine, NotANumberReachesEveryMappedPosition) {
    // A NaN scale or angle poisons every matrix element it is multiplied into;
    // so does a NaN pan, even into the other coordinate, because the product
    // multiplies it by the translation's zeros as well.
    const Params cases[] = {
        {4, 4, 4, 4, kNaN},
        {4, 4, 4, 4, 1, kNaN},
        {4, 4, 4, 4, 1, 0, kNaN, 0},
    };
    for (const Params& p : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << p.scale << " angle " << p.angle << " xpan " << p.xpan);
        const Affine affine = Loaded(p);
        for (auto [col, row] : {std::pair{0.0, 0.0}, std::pair{2.0, 2.0}, std::pair{3.0, 1.0}}) {
            const Point2D out = Map(affine, col, row);
            EXPECT_TRUE(std::isnan(out.X())) << out.X();
            EXPECT_TRUE(std::isnan(out.Y())) << out.Y();
        }
    }
}

}  // namespace
