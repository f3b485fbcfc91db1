/*
 * Checks that a run fills a destination image by mapping its pixels back into the source, sampling
 * there and passing the sample through the gray table. The affine, the interpolation and the table
 * belong to the manipulator once handed over: it frees them on replacement or in its destructor,
 * while both images stay with the caller. Parts and images have to be set before Run, which
 * composes the mapping, loads the table and detaches the interpolation from the source again.
 * Small images with coded pixels make each result readable as source coordinates, and a recording
 * interpolation exposes the order of calls and its own release.
 */
#include "pipeline/image_manipulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "interpolation/bicubic.h"
#include "test_images.h"

namespace {

using testimages::AccessorOf;
using testimages::Grid;

// Counts its own destruction, records every position it is asked for and
// the image its accessor reads, and answers with the call's ordinal in r, g,
// b, so a destination pixel shows which call produced it.
class ProbeInterpolation final : public Interpolation {
public:
    // The method code goes straight to the base class, so a probe can claim a code that the
    // factory does not make. The counter is borrowed and written in the destructor, so it has to
    // outlive the probe.
    explicit ProbeInterpolation(int* destroyed, int32_t method = kInterpolationPoint)
        : Interpolation(method), destroyed_(destroyed) {}
    // The override runs even when the probe is deleted through an Interpolation pointer, which is
    // how the manipulator holds it.
    ~ProbeInterpolation() override { ++*destroyed_; }

    // The call is recorded first and the ordinal taken as size - 1, so the first call answers 0.
    // The ordinal is split with its low byte in r: call 300 gives r = 44, g = 1, b = 0.
    Pixel Get(double x, double y) const override {
        calls.push_back({x, y, accessor_ ? accessor_->GetImage() : nullptr});
        const auto n = static_cast<uint32_t>(calls.size() - 1);
        return Pixel(255, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16));
    }

    struct Call {
        double x, y;
        const Image* source;  // null when no accessor was set
    };
    // Mutable because Get is const in the interface but has to append here.
    mutable std::vector<Call> calls;

private:
    int* destroyed_;
};

// Source pixel (x, y) holds x + 10*y in r with alpha 255; the out-of-range
// pixel has alpha 0 and shows as -1 in a grid.
std::unique_ptr<Image> CodedArgb(uint32_t w, uint32_t h) {
    // Codes are unique only while the width is at most 10 and no code exceeds 255: in a wider
    // image (10, 0) and (0, 1) would both be 10.
    auto image = std::make_unique<Image>(kPixelFormatARGB, w, h);
    testimages::Fill(*image, [](int x, int y) { return Pixel(255, static_cast<uint8_t>(x + 10 * y), 0, 0); });
    return image;
}

// Alpha decides, not red, because red 0 is the valid code of source pixel (0, 0). A pixel still
// holding the fill byte 0xA5 would show as 165, a value that no expected grid contains.
Grid SourceCodes(Image& image) {
    return testimages::ReadGrid(image, [](const Pixel& p) { return p.Alpha() == 0 ? -1 : p.Red(); });
}

// Returns a copy, so a snapshot taken before a run stays as it was when the image changes.
std::vector<uint8_t> Bytes(const Image& image) { return {image.Data(), image.Data() + image.Bytes()}; }

// Filling a destination before Run makes a pixel that was not written stand out, where a zeroed
// one could pass for black or outside.
void FillBytes(Image& image, uint8_t value) { std::memset(image.Data(), value, image.Bytes()); }

TEST(ImageManipulator, StartsWithDefaultParts) {
    ImageManipulator m;
    ASSERT_NE(m.GetAffine(), nullptr);
    EXPECT_EQ(m.GetAffine()->Scale(), 1.0);
    EXPECT_EQ(m.GetAffine()->Angle(), 0.0);
    EXPECT_FALSE(m.GetAffine()->HMirror());
    ASSERT_NE(m.GetInterpolation(), nullptr);
    EXPECT_EQ(m.GetInterpolation()->Method(), kInterpolationPoint);
    // The method code alone does not prove the class, since ProbeInterpolation reports the same
    // code by default.
    EXPECT_NE(dynamic_cast<InterpolationPoint*>(m.GetInterpolation()), nullptr);
    ASSERT_NE(m.GetLut(), nullptr);
    EXPECT_EQ(m.GetLut()->Format(), kPixelFormatNone);
    EXPECT_EQ(m.Source(), nullptr);
    EXPECT_EQ(m.Destination(), nullptr);
}

TEST(ImageManipulator, FactoriesMakeCallerOwnedParts) {
    ImageManipulator m;
    // These pointers are kept to show at the end that making a part does not install it.
    Affine* const heldAffine = m.GetAffine();
    Interpolation* const heldInterpolation = m.GetInterpolation();
    Lut* const heldLut = m.GetLut();

    // entry.first is the name used in failure messages and entry.second the code. A method added
    // to this table but not to the factory fails here.
    for (const InterpolationName& entry : kInterpolationNames) {
        std::unique_ptr<Interpolation> made(m.NewInterpolation(entry.second));
        ASSERT_NE(made, nullptr) << entry.first;
        EXPECT_EQ(made->Method(), entry.second) << entry.first;
    }
    // The literal numbers tie each code to its class. The loop above compares codes only, so it
    // would still pass if two bicubic classes were swapped.
    std::unique_ptr<Interpolation> b(m.NewInterpolation(4));
    EXPECT_NE(dynamic_cast<InterpolationBicubicB*>(b.get()), nullptr);
    std::unique_ptr<Interpolation> a(m.NewInterpolation(3));
    EXPECT_NE(dynamic_cast<InterpolationBicubicA*>(a.get()), nullptr);
    std::unique_ptr<Interpolation> c(m.NewInterpolation(5));
    EXPECT_NE(dynamic_cast<InterpolationBicubicC*>(c.get()), nullptr);
    std::unique_ptr<Interpolation> bilinear(m.NewInterpolation(2));
    EXPECT_NE(dynamic_cast<InterpolationBilinear*>(bilinear.get()), nullptr);
    // An unknown code gives null and no default method. Handing that null to Load would leave the
    // manipulator without an interpolation.
    for (int unknown : {0, 6, -1, 100}) EXPECT_EQ(m.NewInterpolation(unknown), nullptr) << unknown;

    for (int format : {kPixelFormatI16, kPixelFormatRGB, kPixelFormatARGB}) {
        std::unique_ptr<Lut> lut(m.NewLut(format));
        EXPECT_EQ(lut->Format(), format);
        EXPECT_TRUE(lut->Dirty());
        EXPECT_EQ(lut->Level(), 0);
        EXPECT_EQ(lut->Width(), 1024);
    }
    std::unique_ptr<Affine> affine(m.NewAffine());
    EXPECT_NE(affine.get(), heldAffine);
    EXPECT_EQ(affine->Scale(), 1.0);
    EXPECT_EQ(affine->Angle(), 0.0);

    // Making parts leaves the held ones in place.
    EXPECT_EQ(m.GetAffine(), heldAffine);
    EXPECT_EQ(m.GetInterpolation(), heldInterpolation);
    EXPECT_EQ(m.GetLut(), heldLut);
}

TEST(ImageManipulator, LoadFreesTheReplacedInterpolationOnly) {
    int firstDestroyed = 0;
    int secondDestroyed = 0;
    {
        // The inner scope ends the manipulator's life while both counters can still be read.
        ImageManipulator m;
        auto* first = new ProbeInterpolation(&firstDestroyed);
        m.Load(first);  // frees the default point interpolation
        EXPECT_EQ(m.GetInterpolation(), first);
        // A Load that freed the held object before comparing pointers would leave a dangling
        // pointer here and raise the counter to 1.
        m.Load(first);  // the object already held stays held
        EXPECT_EQ(firstDestroyed, 0);
        EXPECT_EQ(m.GetInterpolation(), first);

        auto* second = new ProbeInterpolation(&secondDestroyed);
        // From here on first points to freed memory, so only its counter is read.
        m.Load(second);
        EXPECT_EQ(firstDestroyed, 1);
        EXPECT_EQ(secondDestroyed, 0);
        EXPECT_EQ(m.GetInterpolation(), second);
    }
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(secondDestroyed, 1) << "the destructor frees the held interpolation";
}

TEST(ImageManipulator, LoadFreesAnInterpolationOfUnknownCodeToo) {
    int destroyed = 0;
    ImageManipulator m;
    // Release must not depend on the method code: code 9 stands for a class that the manipulator
    // does not know, and its destructor still has to run.
    m.Load(new ProbeInterpolation(&destroyed, 9));
    m.Load(m.NewInterpolation(kInterpolationBilinear));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m.GetInterpolation()->Method(), kInterpolationBilinear);
}

TEST(ImageManipulator, LoadOfNullFreesAndHoldsNothing) {
    int destroyed = 0;
    ImageManipulator m;
    m.Load(new ProbeInterpolation(&destroyed));
    m.Load(nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m.GetInterpolation(), nullptr);
    m.Load(nullptr);  // nothing held, nothing freed
    int laterDestroyed = 0;
    m.Load(new ProbeInterpolation(&laterDestroyed));
    EXPECT_EQ(laterDestroyed, 0);
}

// Affine and Lut have no virtual destructor, so a counting subclass cannot
// observe their release; these sequences are checked for leaks and double
// frees by running the binary under valgrind or AddressSanitizer.
TEST(ImageManipulator, SetAffineAndSetLutReplaceAndKeep) {
    ImageManipulator m;
    auto* first = new Affine();
    // Scale 2 differs from the default 1, so reading it back after the second SetAffine shows that
    // this very object survived, neither freed nor reset.
    first->SetScale(2);
    m.SetAffine(first);  // frees the default
    EXPECT_EQ(m.GetAffine(), first);
    m.SetAffine(first);  // kept: still usable
    EXPECT_EQ(m.GetAffine(), first);
    EXPECT_EQ(m.GetAffine()->Scale(), 2.0);
    auto* second = m.NewAffine();
    m.SetAffine(second);  // frees the first
    EXPECT_EQ(m.GetAffine(), second);
    EXPECT_EQ(m.GetAffine()->Scale(), 1.0);

    Lut* lut = m.NewLut(kPixelFormatI16);
    m.SetLut(lut);  // frees the default
    EXPECT_EQ(m.GetLut(), lut);
    m.SetLut(lut);
    EXPECT_EQ(m.GetLut(), lut);
    EXPECT_EQ(m.GetLut()->Format(), kPixelFormatI16);
    m.SetLut(m.NewLut(kPixelFormatARGB));  // frees the I16 table
    EXPECT_EQ(m.GetLut()->Format(), kPixelFormatARGB);

    // Null is accepted by both setters and leaves the slot empty. The two calls at the end then
    // cover replacing an empty slot, and the manipulator's destructor frees those last parts.
    m.SetAffine(nullptr);
    m.SetLut(nullptr);
    EXPECT_EQ(m.GetAffine(), nullptr);
    EXPECT_EQ(m.GetLut(), nullptr);
    m.SetAffine(new Affine());
    m.SetLut(new Lut());
}

TEST(ImageManipulator, DefaultRunCopiesTheSourceExactly) {
    // Odd sizes matter because their centres are fractional. For 7x5 both centres are (3.5, 2.5),
    // so they cancel and each pixel maps exactly onto itself.
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{4u, 4u}, std::pair{7u, 5u}, std::pair{2u, 9u}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        Image source(kPixelFormatARGB, w, h);
        // 37 is odd, so the pattern repeats only after 256 bytes. The largest image here has 7 * 5
        // * 4 = 140 bytes, so before the two edits below no value occurs twice and any misplaced
        // byte shows.
        for (uint32_t i = 0; i < source.Bytes(); ++i) source.Data()[i] = static_cast<uint8_t>(i * 37 + 11);
        source.Data()[0] = 0;  // alpha 0 and 255 pass through unchanged
        // Bytes() - 4 is the first byte of the last pixel, its alpha. In the 1x1 image that is
        // offset 0 again, so 255 replaces the 0 just written.
        source.Data()[source.Bytes() - 4] = 255;
        Image destination(kPixelFormatARGB, w, h);
        FillBytes(destination, 0xA5);
        ImageManipulator m;
        m.SetSource(&source);
        m.SetDestination(&destination);
        m.Run();
        EXPECT_EQ(Bytes(destination), Bytes(source));
    }
}

TEST(ImageManipulator, StoresRowMajorFromTheTopLeft) {
    auto source = CodedArgb(5, 3);
    Image destination(kPixelFormatARGB, 5, 3);
    int destroyed = 0;
    auto* probe = new ProbeInterpolation(&destroyed);
    ImageManipulator m;
    m.Load(probe);
    m.SetSource(source.get());
    m.SetDestination(&destination);
    m.Run();

    // This is an ASSERT because the loop below indexes calls up to 14 and would read past the end
    // of a shorter vector.
    ASSERT_EQ(probe->calls.size(), 15u);
    Grid expected(3, std::vector<int>(5));
    for (uint32_t n = 0; n < 15; ++n) {
        // Ordinal 7 belongs at row 7 / 5 = 1, column 7 % 5 = 2. Equal image sizes make the mapping
        // the identity, so the recorded position must be that same (2, 1).
        expected[n / 5][n % 5] = static_cast<int>(n);
        EXPECT_EQ(probe->calls[n].x, n % 5) << "call " << n;
        EXPECT_EQ(probe->calls[n].y, n / 5) << "call " << n;
        EXPECT_EQ(probe->calls[n].source, source.get()) << "call " << n << " reads the source";
    }
    // The n-th sample is stored at column n mod width, row n div width.
    testimages::ExpectGrid(testimages::ReadGrid(destination, [](const Pixel& p) { return p.Red() | p.Green() << 8; }),
                           expected);
}

struct MappingCase {
    const char* what;
    // The source size comes first, then the destination size. They may differ, and the mapping
    // then lines up the two centres.
    uint32_t sw, sh, dw, dh;
    // The angle is in degrees. A positive pan moves the picture right and down: xpan 1 makes
    // column 1 read x = 0, and ypan -1 makes row 0 read y = 1.
    double scale, angle, xpan, ypan;
    bool hmirror, vmirror;
    Grid expected;  // source code x + 10*y per destination pixel, -1 outside
};

// Without turn, mirror or pan the sampled position is source centre + (destination - destination
// centre) / scale. In "scale 2" column 3 gives 1 + (3 - 2) / 2 = 1.5, which the point method
// rounds to 2, outside a width of 2. In "smaller destination, centred" column 0 gives 2.5 + (0 -
// 1.5) = 1, hence the code 11 in the corner.
TEST(ImageManipulator, MapsDestinationPixelsToSourcePixels) {
    const MappingCase cases[] = {
        {"identity", 4, 3, 4, 3, 1, 0, 0, 0, false, false, {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}}},
        // Column col samples x = w - col: column 0 falls off the right edge.
        {"hmirror", 4, 3, 4, 3, 1, 0, 0, 0, true, false, {{-1, 3, 2, 1}, {-1, 13, 12, 11}, {-1, 23, 22, 21}}},
        {"vmirror", 4, 3, 4, 3, 1, 0, 0, 0, false, true, {{-1, -1, -1, -1}, {20, 21, 22, 23}, {10, 11, 12, 13}}},
        // Clockwise: the pixel right of the centre shows the one above it.
        {"quarter turn",
         4,
         4,
         4,
         4,
         1,
         90,
         0,
         0,
         false,
         false,
         {{-1, 30, 20, 10}, {-1, 31, 21, 11}, {-1, 32, 22, 12}, {-1, 33, 23, 13}}},
        // No half-pixel offset: each source pixel covers destination pixels
        // 2k - 1 and 2k, and the last column and row fall outside.
        {"scale 2",
         2,
         2,
         4,
         4,
         2,
         0,
         0,
         0,
         false,
         false,
         {{0, 1, 1, -1}, {10, 11, 11, -1}, {10, 11, 11, -1}, {-1, -1, -1, -1}}},
        // x = -1 still reads column 0, which answers for x from -1.5 to 0.5.
        {"pan right 1, up 1",
         4,
         3,
         4,
         3,
         1,
         0,
         1,
         -1,
         false,
         false,
         {{10, 10, 11, 12}, {20, 20, 21, 22}, {-1, -1, -1, -1}}},
        {"smaller destination, centred",
         5,
         5,
         3,
         3,
         1,
         0,
         0,
         0,
         false,
         false,
         {{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = CodedArgb(c.sw, c.sh);
        Image destination(kPixelFormatARGB, c.dw, c.dh);
        FillBytes(destination, 0xA5);
        ImageManipulator m;
        Affine* affine = m.NewAffine();
        affine->SetScale(c.scale);
        affine->SetAngle(c.angle);
        affine->SetPan(c.xpan, c.ypan);
        affine->SetMirror(c.hmirror, c.vmirror);
        // The manipulator takes ownership here, so affine must not be deleted by the test.
        m.SetAffine(affine);
        m.SetSource(source.get());
        m.SetDestination(&destination);
        m.Run();
        testimages::ExpectGrid(SourceCodes(destination), c.expected);
    }
}

// Run must give, pixel for pixel, what mapping, sampling and the table give
// one at a time; whatever loop Run picks for a method, the bytes are these.
TEST(ImageManipulator, RunEqualsTheStepsComposedPerPixel) {
    Image colour(kPixelFormatARGB, 9, 7);
    // All four channels vary with position and none of the values wraps, so swapped channels, rows
    // or columns change the bytes. Alpha falls from 255 to 183 and thus stays distinct from the 0
    // of an outside sample.
    testimages::Fill(colour, [](int x, int y) {
        return Pixel(static_cast<uint8_t>(255 - 9 * x), static_cast<uint8_t>(x * 28 + y),
                     static_cast<uint8_t>((x * y * 13) % 256), static_cast<uint8_t>(y * 36));
    });
    // Samples run from -11100 at the top left to 11106 at the bottom right. The window set below
    // covers roughly -2800 to 2200, so values below, on and above the ramp all occur.
    auto gray = testimages::I16Image(9, 7, [](int x, int y) { return (x - 4) * 900 + (y - 3) * 2500 + (x * y) % 7; });
    for (Image* source : {&colour, gray.get()}) {
        for (const InterpolationName& entry : kInterpolationNames) {
            SCOPED_TRACE(::testing::Message() << entry.first << " format " << source->Format());
            // One lambda configures both the manipulator's affine and the reference one, so the
            // two cannot drift apart. The scale, angle and pan give fractional positions, where
            // the methods weigh neighbours differently.
            const auto configure = [](Affine& a) {
                a.SetScale(1.3);
                a.SetAngle(30);
                a.SetPan(0.75, -0.5);
                a.SetMirror(false, true);
            };
            const auto configureLut = [](Lut& lut) {
                lut.SetLevel(-300);
                lut.SetWidth(5000);
            };
            Image destination(kPixelFormatARGB, 11, 8);
            ImageManipulator m;
            m.Load(m.NewInterpolation(entry.second));
            configure(*m.GetAffine());
            // A colour source keeps the default table, since ARGB samples do not go through table
            // entries.
            if (source->Format() == kPixelFormatI16) {
                m.SetLut(m.NewLut(kPixelFormatI16));
                configureLut(*m.GetLut());
            }
            m.SetSource(source);
            m.SetDestination(&destination);
            m.Run();

            Affine affine;
            configure(affine);
            // Run composes the mapping and loads the table by itself; the reference does both by
            // hand once the parts are configured. The destination is the first argument, the
            // source the second.
            affine.Load(destination, *source);
            // This second manipulator serves only as a factory; the sampler it makes belongs to
            // the unique_ptr.
            ImageManipulator factory;
            std::unique_ptr<Interpolation> sampler(factory.NewInterpolation(entry.second));
            auto sourceAcc = AccessorOf(*source);
            sampler->SetAccessor(sourceAcc.get());
            // An I16 table serves both sources because Lookup goes by the pixel's format: an ARGB
            // sample comes out unchanged whichever table is used.
            Lut lut(kPixelFormatI16);
            configureLut(lut);
            lut.Load();
            Image expected(kPixelFormatARGB, 11, 8);
            testimages::Fill(expected, [&](int col, int row) {
                Point2D out;
                // Transform goes from destination to source, so each destination pixel gets
                // exactly one sample and no holes can appear.
                affine.Transform(Point2D(col, row), out);
                return lut.Lookup(sampler->Get(out.X(), out.Y()));
            });
            // The comparison is exact, without tolerance. A faster loop in Run that adds up steps
            // along a row fails here as soon as its rounding changes a single byte.
            EXPECT_EQ(Bytes(destination), Bytes(expected));
        }
    }
}

TEST(ImageManipulator, RawStyleGrayThroughTheWindowAtScaleTwo) {
    // -600 is below the window, 0 its middle, 100 on the ramp, 600 above it.
    auto source = testimages::I16Image(2, 2, [](int x, int y) {
        // The array is indexed by row first, so the 100 lies below the -600 and not beside it.
        const int values[2][2] = {{-600, 0}, {100, 600}};
        return values[y][x];
    });
    Image destination(kPixelFormatARGB, 4, 4);
    FillBytes(destination, 0xA5);
    ImageManipulator m;
    Affine* affine = m.NewAffine();
    affine->SetScale(2);
    m.SetAffine(affine);
    Lut* lut = m.NewLut(kPixelFormatI16);
    // The ramp starts at -512 and gives (sample + 512) * 255 / 1024, cut to an integer. Sample 0
    // gives 127.5, stored as 127; 100 gives 152.4, stored as 152; -600 and 600 lie off the ramp
    // and give 0 and 255.
    lut->SetLevel(0);
    lut->SetWidth(1024);
    m.SetLut(lut);
    m.SetSource(source.get());
    m.SetDestination(&destination);
    m.Run();
    // Outside the source the sample is -32768, which maps to opaque black.
    testimages::ExpectGrid(testimages::ReadGrid(destination, [](const Pixel& p) { return p.Red(); }),
                           {{0, 127, 127, 0}, {152, 255, 255, 0}, {152, 255, 255, 0}, {0, 0, 0, 0}});
    // Alpha must be 255 in the outside row and column too. An I16 sample carries no alpha, so the
    // border is black here, where an ARGB source leaves it transparent.
    const Grid opaque(4, std::vector<int>(4, 255));
    testimages::ExpectGrid(testimages::ReadGrid(destination, [](const Pixel& p) { return p.Alpha(); }), opaque);
    // Answers 255 for gray, so the grid of opaque alphas can serve as the expectation again.
    const auto isGray = [](const Pixel& p) { return p.Red() == p.Green() && p.Green() == p.Blue() ? 255 : 0; };
    testimages::ExpectGrid(testimages::ReadGrid(destination, isGray), opaque);
}

TEST(ImageManipulator, RunTwiceComposesAnewFromTheCurrentParts) {
    auto source = CodedArgb(4, 3);
    Image destination(kPixelFormatARGB, 4, 3);
    ImageManipulator m;
    m.SetSource(source.get());
    m.SetDestination(&destination);
    m.Run();
    testimages::ExpectGrid(SourceCodes(destination), SourceCodes(*source));

    // The affine is changed in place through the held pointer, without another SetAffine; Run has
    // to pick up the new state.
    m.GetAffine()->SetMirror(true, false);
    m.Run();
    testimages::ExpectGrid(SourceCodes(destination), {{-1, 3, 2, 1}, {-1, 13, 12, 11}, {-1, 23, 22, 21}});

    // A new destination size: the mapping is composed for it.
    Image wide(kPixelFormatARGB, 6, 3);
    m.GetAffine()->SetMirror(false, false);
    m.SetDestination(&wide);
    m.Run();
    // The centres are now 3 and 2, so x = 2 + (col - 3) = col - 1. Column 0 samples -1, which
    // still reads source column 0, and column 5 samples 4, just outside.
    testimages::ExpectGrid(SourceCodes(wide),
                           {{0, 0, 1, 2, 3, -1}, {10, 10, 11, 12, 13, -1}, {20, 20, 21, 22, 23, -1}});

    // A new window level: the table is rebuilt for the second run.
    auto gray = testimages::I16Image(2, 1, [](int x, int) { return x * 1000; });
    Image grayOut(kPixelFormatARGB, 2, 1);
    m.SetSource(gray.get());
    m.SetDestination(&grayOut);
    // The default table is never built, so gray samples need an I16 one. Its level 0 and width
    // 1024 turn sample 0 into 127 and 1000 into 255.
    m.SetLut(m.NewLut(kPixelFormatI16));
    m.Run();
    const auto red = [](const Pixel& p) { return p.Red(); };
    testimages::ExpectGrid(testimages::ReadGrid(grayOut, red), {{127, 255}});
    // SetLevel only marks the table dirty, and Run reloads it. The ramp now starts at 1000 - 512 =
    // 488, so sample 0 falls to 0 and 1000 becomes the middle, 127.
    m.GetLut()->SetLevel(1000);
    m.Run();
    EXPECT_FALSE(m.GetLut()->Dirty());
    testimages::ExpectGrid(testimages::ReadGrid(grayOut, red), {{0, 127}});
}

TEST(ImageManipulator, EmptyDestinationVisitsNoPixelButPreparesTheRun) {
    for (auto [w, h] : {std::pair{0u, 3u}, std::pair{3u, 0u}, std::pair{0u, 0u}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        auto source = CodedArgb(4, 4);
        Image destination(kPixelFormatARGB, w, h);
        int destroyed = 0;
        auto* probe = new ProbeInterpolation(&destroyed);
        ImageManipulator m;
        m.Load(probe);
        // A new I16 table starts out dirty, so finding it not dirty afterwards proves that Run
        // loaded it without visiting a pixel.
        m.SetLut(m.NewLut(kPixelFormatI16));
        m.SetSource(source.get());
        m.SetDestination(&destination);
        m.Run();
        EXPECT_TRUE(probe->calls.empty());
        EXPECT_FALSE(m.GetLut()->Dirty()) << "the table is loaded";
        // The mapping is composed: destination centre (w/2, h/2), source centre (2, 2).
        EXPECT_EQ(m.GetAffine()->Matrix()[0][2], 2.0 - w / 2.0);
        EXPECT_EQ(m.GetAffine()->Matrix()[1][2], 2.0 - h / 2.0);
        EXPECT_EQ(probe->Accessor(), nullptr);
    }
}

TEST(ImageManipulator, AfterRunTheInterpolationReadsNothing) {
    auto source = CodedArgb(4, 4);
    Image destination(kPixelFormatARGB, 4, 4);
    ImageManipulator m;
    m.SetSource(source.get());
    m.SetDestination(&destination);
    for (int method : {kInterpolationPoint, kInterpolationBicubicB}) {
        // The first pass uses the point interpolation that the manipulator starts with.
        if (method != kInterpolationPoint) m.Load(m.NewInterpolation(method));
        m.Run();
        // An accessor left attached would let a later Get read an image that the caller may have
        // freed since.
        EXPECT_EQ(m.GetInterpolation()->Accessor(), nullptr) << method;
        // Without an accessor Get has to answer with a pixel of format none and must not follow
        // the null pointer.
        const Pixel p = m.GetInterpolation()->Get(1.5, 1.5);
        EXPECT_EQ(p.Format(), kPixelFormatNone) << method;
    }
}

TEST(ImageManipulator, RunWithAMissingPartOrImageTouchesNothing) {
    enum Missing { kAffine, kInterpolation, kLut, kSource, kDestination, kSourceFormat, kDestinationFormat };
    for (Missing missing : {kAffine, kInterpolation, kLut, kSource, kDestination, kSourceFormat, kDestinationFormat}) {
        SCOPED_TRACE(::testing::Message() << "missing " << missing);
        auto source = CodedArgb(4, 4);
        // Format 4 is one that Run does not accept, although an image of that format can be
        // created.
        Image unknownSource(PixelFormat(4), 4, 4);
        Image destination(kPixelFormatARGB, 4, 4);
        FillBytes(destination, 0xA5);
        Image unknownDestination(PixelFormat(4), 4, 4);
        int destroyed = 0;
        auto* probe = new ProbeInterpolation(&destroyed);
        ImageManipulator m;
        m.Load(probe);
        // The two format cases are set up here and fall to the default branch of the switch; the
        // others start from a complete setup and lose one part or image there.
        m.SetSource(missing == kSourceFormat ? &unknownSource : source.get());
        m.SetDestination(missing == kDestinationFormat ? &unknownDestination : &destination);
        switch (missing) {
        case kAffine: m.SetAffine(nullptr); break;
        case kInterpolation: m.Load(nullptr); break;
        case kLut: m.SetLut(nullptr); break;
        case kSource: m.SetSource(nullptr); break;
        case kDestination: m.SetDestination(nullptr); break;
        default: break;
        }
        m.Run();
        // 4 * 4 pixels of 4 bytes make 64. In the two destination cases this image is not
        // attached, so there the probe's empty call list carries the check.
        EXPECT_EQ(Bytes(destination), std::vector<uint8_t>(64, 0xA5));
        if (missing != kInterpolation) {
            EXPECT_TRUE(probe->calls.empty());  // the probe is freed in that case
        }
    }
}

TEST(ImageManipulator, DestructionAfterARunLeavesBothImagesIntact) {
    auto source = CodedArgb(3, 3);
    Image destination(kPixelFormatARGB, 3, 3);
    // The copy is taken before the run, so it covers both the run and the destruction that
    // follows.
    const std::vector<uint8_t> sourceBytes = Bytes(*source);
    {
        ImageManipulator m;
        m.Load(m.NewInterpolation(kInterpolationBilinear));
        m.SetSource(source.get());
        m.SetDestination(&destination);
        m.Run();
    }
    // Both images are read after the manipulator is gone, which works because it only borrows
    // them.
    EXPECT_EQ(Bytes(*source), sourceBytes);
    // Bilinear at integer positions keeps r; the alpha comes from P11, which
    // lies outside for the last row and column (point sample there).
    testimages::ExpectGrid(SourceCodes(destination), SourceCodes(*source));
}

}  // namespace
