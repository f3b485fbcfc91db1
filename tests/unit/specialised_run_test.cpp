// The specialised loops of ImageManipulator::Run against the generic
// per-pixel path: random sources and mappings, identical bytes required.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpolation/bicubic.h"
#include "pipeline/image_manipulator.h"
#include "pipeline/specialised_kernels.h"
#include "pipeline/specialised_run.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RunCase {
    int format;
    uint32_t sw, sh, dw, dh;
    int method;
    double scale, angle, xpan, ypan;
    bool hmirror, vmirror;
    bool windowed;  // an I16 table with level and width; the default table otherwise
    int level, width;
};

std::string Describe(const RunCase& s) {
    std::ostringstream out;
    out << "format " << s.format << " src " << s.sw << "x" << s.sh << " dst " << s.dw << "x" << s.dh << " method "
        << s.method << " scale " << s.scale << " angle " << s.angle << " pan " << s.xpan << "," << s.ypan << " mirror "
        << s.hmirror << s.vmirror << " lut " << (s.windowed ? "window " : "default ") << s.level << "/" << s.width;
    return out.str();
}

// Random bytes saturate a lot; smooth fields with small noise keep sums in
// range, so both kinds of arithmetic are exercised.
void FillSource(Image& image, std::mt19937& rng) {
    uint8_t* p = image.Data();
    const bool smooth = rng() % 2 == 0;
    const uint32_t bpp = Image::BytesPerPixel(image.Format());
    for (uint32_t r = 0; r < image.Height(); ++r) {
        for (uint32_t c = 0; c < image.Width(); ++c, p += bpp) {
            for (uint32_t k = 0; k < bpp; ++k) {
                p[k] = smooth ? static_cast<uint8_t>((c * 7 + r * 3 + k * 50 + rng() % 9) & 0xFF)
                              : static_cast<uint8_t>(rng());
            }
            if (smooth && image.Format() == kPixelFormatI16) p[1] = static_cast<uint8_t>((c + r) / 3 % 5 - 2);
        }
    }
}

// Each run starts from the same junk, so an unwritten pixel shows.
void Poison(Image& image) { std::memset(image.Data(), 0xA5, image.Bytes()); }

std::unique_ptr<ImageManipulator> Manipulator(const RunCase& s, Image& source, Image& destination) {
    auto m = std::make_unique<ImageManipulator>();
    Affine* affine = m->NewAffine();
    affine->SetScale(s.scale);
    affine->SetAngle(s.angle);
    affine->SetPan(s.xpan, s.ypan);
    affine->SetMirror(s.hmirror, s.vmirror);
    m->SetAffine(affine);
    m->Load(m->NewInterpolation(s.method));
    if (s.windowed) {
        Lut* lut = m->NewLut(kPixelFormatI16);
        lut->SetLevel(s.level);
        lut->SetWidth(s.width);
        m->SetLut(lut);
    }
    m->SetSource(&source);
    m->SetDestination(&destination);
    return m;
}

// The portable specialised loops alone; false when the run had none.
bool RunPortable(ImageManipulator& m) { return m.Run(RunPath::kPortable) == RunPath::kPortable; }

// Index of the first differing byte, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const Image& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b.Data()[i]) return static_cast<long>(i);
    return -1;
}

void ExpectSameBytes(const RunCase& s, uint32_t seed, void (*fill)(Image&, std::mt19937&) = FillSource,
                     PixelFormat destinationFormat = kPixelFormatRGBA) {
    SCOPED_TRACE(Describe(s) + " seed " + std::to_string(seed) + " destination " + std::to_string(destinationFormat));
    std::mt19937 rng(seed);
    Image source(static_cast<PixelFormat>(s.format), s.sw, s.sh);
    fill(source, rng);
    Image destination(destinationFormat, s.dw, s.dh);
    auto m = Manipulator(s, source, destination);

    Poison(destination);
    m->Run(RunPath::kGeneric);
    const std::vector<uint8_t> expected(destination.Data(), destination.Data() + destination.Bytes());

    Poison(destination);
    const RunPath taken = m->Run();
    EXPECT_NE(taken, RunPath::kGeneric) << "no specialised loop for this combination";
    const long best = FirstDifference(expected, destination);
    EXPECT_EQ(best, -1) << "Run differs at byte " << best << " (pixel " << best / 4 << ")";

    Poison(destination);
    ASSERT_TRUE(RunPortable(*m)) << "no specialised loop for this combination";
    const long portable = FirstDifference(expected, destination);
    EXPECT_EQ(portable, -1) << "portable loop differs at byte " << portable << " (pixel " << portable / 4 << ")";
}

const int kFormats[] = {kPixelFormatI16, kPixelFormatRGB, kPixelFormatARGB, kPixelFormatRGBA};

// Sizes that leave no full neighbourhood, exactly one, and a few rows of
// them; the vector loops also take 4 or 8 destination pixels at a time.
const uint32_t kSizes[] = {1, 2, 3, 4, 5, 6, 7, 9, 13, 17, 32};

TEST(SpecialisedRun, RandomSetupsGiveTheGenericBytes) {
    std::mt19937 rng(20240601);
    // 16 / 2^31 and its neighbours put positions around the limits of a
    // signed 32-bit index, where truncation gives INT32_MIN.
    const double scales[] = {1,
                             2,
                             0.5,
                             1.7,
                             0.31,
                             -1,
                             -0.37,
                             -2.5,
                             1e-3,
                             1e3,
                             1e6,
                             kNaN,
                             1e-300,
                             3.0 / 7,
                             16 / 2147483648.0,
                             16 / 2147483000.0,
                             -16 / 2147484000.0};
    const double angles[] = {0, 30, 90, -90, 180, 45, -13.7, 271.3, 1e-9, 359.999};
    auto pick = [&](auto& array) { return array[rng() % (sizeof(array) / sizeof(array[0]))]; };
    for (int n = 0; n < 3000; ++n) {
        RunCase s{};
        s.format = pick(kFormats);
        s.sw = pick(kSizes);
        s.sh = pick(kSizes);
        s.dw = rng() % 4 == 0 ? s.sw : pick(kSizes);
        s.dh = rng() % 4 == 0 ? s.sh : pick(kSizes);
        s.method = 1 + static_cast<int>(rng() % 5);
        s.scale = rng() % 3 == 0 ? std::ldexp(double(rng() % 4096) + 1, -static_cast<int>(rng() % 12)) : pick(scales);
        s.angle = rng() % 4 == 0 ? double(rng() % 36000) / 100.0 - 180.0 : pick(angles);
        s.xpan = rng() % 2 ? 0.0 : double(int(rng() % 9) - 4) + (rng() % 3 == 0 ? 0.25 : 0.0);
        s.ypan = rng() % 2 ? 0.0 : double(int(rng() % 9) - 4) + (rng() % 3 == 0 ? 0.5 : 0.0);
        s.hmirror = rng() % 4 == 0;
        s.vmirror = rng() % 4 == 0;
        s.windowed = s.format == kPixelFormatI16 && rng() % 5 != 0;
        s.level = int(rng() % 4001) - 2000;
        s.width = rng() % 8 == 0 ? int(rng() % 3) : 1 + int(rng() % 3000);
        ExpectSameBytes(s, rng());
        if (HasFailure()) return;
    }
}

// Random rows of a random distribution: rows of all equal bytes (say, an
// opaque area) alternate with noise, so alpha takes 0, 255 and all between.
void FillPhoto(Image& photo, std::mt19937& rng) {
    uint8_t* p = photo.Data();
    for (uint32_t r = 0; r < photo.Height(); ++r) {
        const bool flat = rng() % 3 == 0;
        const auto level = static_cast<uint8_t>(rng());
        for (uint32_t i = 0; i < photo.Width() * 4; ++i) *p++ = flat ? level : static_cast<uint8_t>(rng());
    }
}

// The exchange before the RGBA view: the photo's bytes R, G, B, A turned
// into a working ARGB image, the generic run into an ARGB image, and that
// turned back into photo bytes (alpha 255 everywhere when opaque).
std::vector<uint8_t> OldExchange(const RunCase& s, Image& photo, bool opaque) {
    Image source(kPixelFormatARGB, photo.Width(), photo.Height());
    for (uint32_t i = 0; i < photo.Bytes(); i += 4) {
        source.Data()[i] = photo.Data()[i + 3];
        std::copy(photo.Data() + i, photo.Data() + i + 3, source.Data() + i + 1);
    }
    Image destination(kPixelFormatARGB, s.dw, s.dh);
    Manipulator(s, source, destination)->Run(RunPath::kGeneric);
    std::vector<uint8_t> bytes(destination.Bytes());
    for (uint32_t i = 0; i < destination.Bytes(); i += 4) {
        std::copy(destination.Data() + i + 1, destination.Data() + i + 4, bytes.begin() + i);
        bytes[i + 3] = opaque ? 255 : destination.Data()[i];
    }
    return bytes;
}

// The photo read in place, the result written in Tk's layout into a buffer
// filled with junk first, by every path, against the old exchange; a photo
// that is both source and destination is the same case, since the result
// never lies in the source's storage.
TEST(SpecialisedRun, RgbaExchangeGivesTheOldExchangesBytes) {
    std::mt19937 rng(424242);
    auto pick = [&](const auto& array) { return array[rng() % (sizeof(array) / sizeof(array[0]))]; };
    const double angles[] = {0, 30, 90, -45, 180, 7.5};
    const double scales[] = {1, 2, 0.5, 1.3, -1, 0.77};
    for (int n = 0; n < 400; ++n) {
        RunCase s{};
        s.format = kPixelFormatRGBA;
        s.sw = pick(kSizes);
        s.sh = pick(kSizes);
        const bool samePhoto = rng() % 3 == 0;
        s.dw = samePhoto ? s.sw : pick(kSizes);
        s.dh = samePhoto ? s.sh : pick(kSizes);
        s.method = 1 + static_cast<int>(rng() % 5);
        s.scale = pick(scales);
        s.angle = pick(angles);
        s.xpan = double(int(rng() % 5) - 2);
        s.ypan = double(int(rng() % 5) - 2);
        s.hmirror = rng() % 4 == 0;
        s.vmirror = rng() % 4 == 0;
        SCOPED_TRACE(Describe(s) + (samePhoto ? " same photo" : ""));
        Image photo(kPixelFormatRGBA, s.sw, s.sh);
        FillPhoto(photo, rng);
        const std::vector<uint8_t> expected = OldExchange(s, photo, false);

        Image view(kPixelFormatRGBA, s.sw, s.sh, photo.Data());
        Image result(kPixelFormatRGBA, s.dw, s.dh);
        auto m = Manipulator(s, view, result);
        for (int path = 0; path < 3; ++path) {
            Poison(result);
            if (path == 0) {
                m->Run();
            } else if (path == 1) {
                m->Run(RunPath::kGeneric);
            } else {
                ASSERT_TRUE(RunPortable(*m));
            }
            const long at = FirstDifference(expected, result);
            EXPECT_EQ(at, -1) << "path " << path << " differs at byte " << at;
        }
    }
}

// Larger images for the steady state of the loops, every method and format.
TEST(SpecialisedRun, RotationsOfLargerImagesGiveTheGenericBytes) {
    const RunCase base{kPixelFormatARGB, 67, 45, 70, 51, 1, 1.3, 30, 0, 0, false, false, false, 0, 0};
    uint32_t seed = 7;
    for (int format : kFormats) {
        for (int method = 1; method <= 5; ++method) {
            RunCase s = base;
            s.format = format;
            s.method = method;
            s.windowed = format == kPixelFormatI16;
            s.level = 40;
            s.width = 400;
            ExpectSameBytes(s, ++seed);
            s.scale = 0.8;
            s.angle = -110;
            s.xpan = 3;
            s.hmirror = true;
            ExpectSameBytes(s, ++seed);
        }
    }
}

// A destination beyond the caches, which the vector loops write around them.
TEST(SpecialisedRun, LargeDestinationsGiveTheGenericBytes) {
    for (int method : {1, 2}) {
        const RunCase s{kPixelFormatARGB, 300, 200, 1500, 1401, method, 4.9, 30, 0, 0, false, true, false, 0, 0};
        ExpectSameBytes(s, 77u + method);
    }
}

// Whole-pixel steps land exactly on pixels and half steps between them: the
// positions where a truncation, a bounds test or a zero weight decides.
TEST(SpecialisedRun, ExactAndHalfPixelPositionsGiveTheGenericBytes) {
    uint32_t seed = 99;
    for (int format : kFormats) {
        for (int method = 1; method <= 5; ++method) {
            for (double scale : {1.0, 2.0, 4.0, 0.5}) {
                for (uint32_t extra : {0u, 1u, 2u}) {
                    RunCase s{format, 8, 6, 8 + extra, 6 + extra, method, scale, 0, 0, 0, false, false, false, 0, 0};
                    s.windowed = format == kPixelFormatI16;
                    s.level = 100;
                    s.width = 300;
                    ExpectSameBytes(s, ++seed);
                    s.angle = 90;
                    s.vmirror = true;
                    ExpectSameBytes(s, ++seed);
                }
            }
        }
    }
}

// Gray photos as the viewer makes them (red, green and blue equal, alpha
// 255): a smooth field with noise, so that sums stay in range.
void FillGray(Image& image, std::mt19937& rng) {
    const uint32_t bpp = Image::BytesPerPixel(image.Format());
    uint8_t* p = image.Data();
    for (uint32_t r = 0; r < image.Height(); ++r) {
        for (uint32_t c = 0; c < image.Width(); ++c, p += bpp) {
            const auto gray = static_cast<uint8_t>((c * 5 + r * 3 + rng() % 17) & 0xFF);
            std::memset(p, gray, bpp);
            if (image.Format() == kPixelFormatARGB || image.Format() == kPixelFormatRGBA) {
                p[image.Format() == kPixelFormatARGB ? 0 : 3] = 255;
            }
        }
    }
}

// Gray but for one pixel somewhere, whose red, green or blue differs much:
// a rectangle of the source taken for gray although it holds that pixel
// would give it and its neighbours' samples gray.
void FillGrayButOne(Image& image, std::mt19937& rng) {
    FillGray(image, rng);
    const uint32_t bpp = Image::BytesPerPixel(image.Format());
    const uint32_t first = image.Format() == kPixelFormatARGB ? 1 : 0;  // offset of red
    uint8_t* p = image.Data() + size_t{rng() % (image.Width() * image.Height())} * bpp;
    p[first + rng() % 3] ^= 0x80;
}

// Gray sources, and gray sources with one coloured pixel, through every
// method: sizes of several tiles, at scales that grow, keep and shrink,
// turned and not.
TEST(SpecialisedRun, GraySourcesGiveTheGenericBytes) {
    const struct {
        const char* what;
        void (*fill)(Image&, std::mt19937&);
        int seeds;
    } fills[] = {{"gray", FillGray, 1}, {"gray but one pixel", FillGrayButOne, 12}};
    const struct {
        uint32_t sw, sh, dw, dh;
        double scale, angle;
    } shapes[] = {
        {80, 70, 80, 70, 1, 0},
        {100, 90, 57, 50, 0.56, 0},
        {45, 40, 90, 77, 1.7, 0},
        {70, 66, 75, 70, 1.2, 30},
    };
    uint32_t seed = 1200;
    for (const auto& fill : fills) {
        SCOPED_TRACE(fill.what);
        for (int format : {kPixelFormatRGB, kPixelFormatARGB, kPixelFormatRGBA}) {
            for (int method = 1; method <= 5; ++method) {
                for (const auto& shape : shapes) {
                    const RunCase s{format, shape.sw, shape.sh, shape.dw, shape.dh, method, shape.scale, shape.angle, 0,
                                    0,      false,    false,    false,    0,        0};
                    for (int n = 0; n < fill.seeds; ++n) ExpectSameBytes(s, ++seed, fill.fill);
                }
            }
        }
    }
}

// I16 samples of any value, the ends of the range and their neighbours
// among them.
void FillWithExtremes(Image& image, std::mt19937& rng) {
    const int16_t extremes[] = {-32768, -32767, 32767, 32766, 0, -1};
    for (uint32_t i = 0; i < image.Width() * image.Height(); ++i) {
        const auto value = rng() % 3 == 0 ? extremes[rng() % 6] : static_cast<int16_t>(rng());
        I16Layout::StoreValue(image.Data() + 2 * i, value);
    }
}

// Unturned point sampling of I16 on images of a real size: rows read as
// runs of consecutive samples (whole, from inside the source row, of one
// pixel, of 70001), repeated and skipped columns, copied rows, outside
// columns on both sides. Samples at the ends of the range, windows at the
// ends of it, and the default table, which does not cover I16.
TEST(SpecialisedRun, UnturnedI16PointSamplingGivesTheGenericBytes) {
    const struct {
        const char* what;
        uint32_t sw, sh, dw, dh;
        double scale, xpan;
        bool hmirror;
        bool windowed;
        int level, width;
    } cases[] = {
        {"consecutive columns", 300, 250, 300, 250, 1, 0, false, true, 40, 400},
        {"odd width", 301, 230, 301, 230, 1, 0, false, true, -32768, 1},
        {"256 x 256", 256, 256, 256, 256, 1, 0, false, true, 32767, 1},
        {"256 x 257", 256, 257, 256, 257, 1, 0, false, true, 32767, 1},
        {"width 1", 1, 70000, 1, 70000, 1, 0, false, true, 40000, 14466},
        {"one row of 70001", 70001, 1, 70001, 1, 1, 0, false, true, 0, 65535},
        {"source inside a wider destination", 200, 200, 331, 260, 1, 0, false, true, -40000, 1},
        {"pan: the run starts inside the source row", 333, 240, 300, 240, 1, 7, false, true, 100, 3},
        {"half-pixel pan", 300, 240, 301, 241, 1, 0.5, false, false, 0, 0},
        {"zoom: columns repeat, rows copied", 160, 120, 320, 240, 2, 0, false, true, 40, 400},
        {"shrink: every other column", 600, 480, 300, 240, 0.5, 0, false, true, -1000, 20000},
        {"mirror: descending columns", 300, 250, 300, 250, 1, 0, true, false, 0, 0},
    };
    uint32_t seed = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunCase s{kPixelFormatI16, c.sw, c.sh,      c.dw,  c.dh,       1,       c.scale, 0,
                        c.xpan,          0,    c.hmirror, false, c.windowed, c.level, c.width};
        ExpectSameBytes(s, ++seed, FillWithExtremes);
        // Gray bytes, raw2image's result, with the same random samples (the
        // default table's palette is not gray: such runs are generic).
        if (c.windowed) ExpectSameBytes(s, seed, FillWithExtremes, kPixelFormatGray);
    }
}

// A gray destination holds what an RGBA one holds in each of red, green
// and blue, with alpha 255, for every run: the grays are not a second
// rendering of the window. Turned runs into gray take the generic loop.
TEST(SpecialisedRun, GrayDestinationsHoldTheRgbaResultsGray) {
    std::mt19937 rng(8080);
    const struct {
        double scale, angle;
        int level, width;
        RunPath path;
        bool unknownTable;  // a table of no known format: its palette is black
    } cases[] = {
        {1, 0, 40, 400, RunPath::kVector, false},   {2, 0, -1000, 3000, RunPath::kVector, false},
        {0.37, 0, 0, 1, RunPath::kVector, false},   {1, 0, -40000, 1, RunPath::kVector, false},
        {1, 0, 40000, 3, RunPath::kVector, false},  {1, 30, 40, 400, RunPath::kGeneric, false},
        {1, 90, 40, 400, RunPath::kGeneric, false}, {1, 0, 40, 400, RunPath::kGeneric, true},
    };
    for (const auto& c : cases) {
        RunCase s{kPixelFormatI16, 61, 47, 64, 50, 1, c.scale, c.angle, 0, 0, false, false, true, c.level, c.width};
        SCOPED_TRACE(Describe(s) + (c.unknownTable ? " unknown table" : ""));
        Image source(kPixelFormatI16, s.sw, s.sh);
        FillWithExtremes(source, rng);
        Image rgba(kPixelFormatRGBA, s.dw, s.dh);
        Image gray(kPixelFormatGray, s.dw, s.dh);
        auto withTable = [&](Image& destination) {
            auto m = Manipulator(s, source, destination);
            if (c.unknownTable) {
                Lut* lut = m->NewLut(kPixelFormatNone);
                lut->SetLevel(c.level);
                lut->SetWidth(c.width);
                m->SetLut(lut);
            }
            return m;
        };
        withTable(rgba)->Run(RunPath::kGeneric);
        Poison(gray);
        const RunPath taken = withTable(gray)->Run();
        EXPECT_EQ(taken, VectorLoopsUsable() || c.path == RunPath::kGeneric ? c.path : RunPath::kPortable);
        for (uint32_t i = 0; i < s.dw * s.dh; ++i) {
            const uint8_t* word = rgba.Data() + 4 * i;
            ASSERT_TRUE(word[0] == word[1] && word[1] == word[2] && word[3] == 255) << "pixel " << i;
            ASSERT_EQ(gray.Data()[i], word[0]) << "pixel " << i;
        }
    }
}

// The vector runs compute grays from the table's ramp rather than reading
// the table: every sample value, against the table itself, for windows at
// the ends of the sample range, beyond them, and narrow and wide ones.
TEST(SpecialisedRun, VectorGrayRunsGiveTheTablesGrays) {
    std::vector<uint8_t> samples(2 * 65536 + 2 * 13);
    for (int32_t i = 0; i < 65536; ++i) I16Layout::StoreValue(samples.data() + 2 * i, static_cast<int16_t>(i - 32768));
    const struct {
        int level, width;
    } windows[] = {{40, 400},
                   {0, 1},
                   {0, 2},
                   {-32768, 1},
                   {32767, 1},
                   {-32769, 1},
                   {-40000, 1},
                   {40000, 14466},
                   {-1000, 20000},
                   {0, 65535},
                   {0, 65536},
                   {123, 3},
                   {-5, 255},
                   {7, 256},
                   {0, 2147483647},
                   {-2147483647 - 1, 1},
                   {2147483647, 1},
                   {2147483647, 2147483647}};
    std::vector<uint8_t> out(65536 + 13);
    for (const auto& w : windows) {
        SCOPED_TRACE(::testing::Message() << "level " << w.level << " width " << w.width);
        Lut lut(kPixelFormatI16);
        lut.SetLevel(w.level);
        lut.SetWidth(w.width);
        lut.Load();
        // Counts that leave each tail length after the groups of eight.
        for (uint32_t count : {65536u, 65536u - 5u, 7u}) {
            GrayRunAvx2(samples.data(), out.data(), count, lut.Ramp(), lut.Table());
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], lut.Table()[i]) << "sample " << int32_t(i) - 32768 << " of " << count;
            }
        }
    }
}

// Most windows have the ramp's integer form: every width from 250 to 2100
// (a ramp of its own, some of them with lowered entries, and the narrow ones
// without the form) and wide ones at varied levels, every sample value
// against the table.
TEST(SpecialisedRun, IntegerGrayRunsGiveTheTablesGrays) {
    std::vector<uint8_t> samples(2 * 65536);
    for (int32_t i = 0; i < 65536; ++i) I16Layout::StoreValue(samples.data() + 2 * i, static_cast<int16_t>(i - 32768));
    std::vector<std::pair<int, int>> windows;
    for (int width = 250; width <= 2100; ++width) windows.emplace_back(width % 700 - 300, width);
    uint32_t seed = 12345;
    for (int k = 0; k < 200; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int width = 2100 + static_cast<int>(seed % 200000u);
        seed = seed * 1103515245u + 12345u;
        windows.emplace_back(static_cast<int>(seed % 80000u) - 40000, width);
    }
    std::vector<uint8_t> out(65536);
    int integral = 0, lowered = 0;
    for (const auto& [level, width] : windows) {
        Lut lut(kPixelFormatI16);
        lut.SetLevel(level);
        lut.SetWidth(width);
        lut.Load();
        integral += lut.Ramp().multiplier != 0;
        lowered += lut.Ramp().loweredCount > 0;
        GrayRunAvx2(samples.data(), out.data(), 65536, lut.Ramp(), lut.Table());
        ASSERT_EQ(0, std::memcmp(out.data(), lut.Table(), out.size())) << "level " << level << " width " << width;
    }
    // The form and its lowered entries were tried (CT's usual window among them).
    Lut usual(kPixelFormatI16);
    usual.SetLevel(40);
    usual.SetWidth(400);
    usual.Load();
    EXPECT_NE(0u, usual.Ramp().multiplier);
    EXPECT_EQ(1, usual.Ramp().loweredCount);
    EXPECT_GT(integral, 1500);
    EXPECT_GT(lowered, 100);
}

// Cubic-a keeps a group's column weights while the next group of the same
// tile column has the same four fractions. Quarter turns at scale 0.5 give
// groups whose fractions agree in some lanes but not all: weights kept on
// a partial match would be those of other columns.
TEST(SpecialisedRun, CubicAKeepsColumnWeightsOnlyWhenEveryLaneMatches) {
    uint32_t seed = 4400;
    for (int format : {kPixelFormatRGB, kPixelFormatARGB, kPixelFormatRGBA}) {
        for (double angle : {90.0, -90.0}) {
            const RunCase s{format, 64, 64, 64, 64, kInterpolationBicubicA, 0.5, angle, 0, 0, false, false, false, 0, 0};
            ExpectSameBytes(s, ++seed);
        }
    }
}

// An image whose width x height x 4 wraps 32 bits claims more pixels than
// its buffer holds; the loops address it by its width and height, so only
// the generic path, whose accessor checks each pixel against the buffer,
// may run. Borrowed buffers of the wrapped size show it without 4 GiB. The
// mapping sends every destination pixel to source row 0, which lies in the
// buffer, so that a fast loop run by mistake is seen in the path taken.
TEST(SpecialisedRun, ByteCountsThatWrapTakeTheGenericPath) {
    constexpr uint32_t kWide = 65536;
    constexpr uint32_t kRows = 16385;  // 65536 x 16385 x 4 = 2^32 + 2^18
    std::vector<uint8_t> wrappedBuffer(uint64_t{kWide} * kRows * 4 % (uint64_t{1} << 32), 0x40);
    Image wrapped(kPixelFormatRGBA, kWide, kRows, wrappedBuffer.data());
    ASSERT_EQ(wrapped.Bytes(), wrappedBuffer.size()) << "the byte count does not wrap as the test assumes";
    Image small(kPixelFormatRGBA, 64, 1);
    Image smallSource(kPixelFormatRGBA, 64, 1);
    std::memset(smallSource.Data(), 0x40, smallSource.Bytes());

    Matrix3 toRowZero{};
    toRowZero[0][0] = 1;
    toRowZero[2][2] = 1;
    ImageManipulator parts;
    // A fast loop run by mistake into the wrapped destination writes beyond
    // its buffer, and the test dies there; it comes last.
    const struct {
        const char* what;
        Image& source;
        Image& destination;
    } cases[] = {{"source wraps", wrapped, small}, {"destination wraps", smallSource, wrapped}};
    for (const auto& c : cases) {
        for (int method : {kInterpolationPoint, kInterpolationBilinear}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", method " << method);
            std::unique_ptr<Interpolation> interpolation(parts.NewInterpolation(method));
            std::unique_ptr<PixelAccessor> source(c.source.NewAccessor());
            std::unique_ptr<PixelAccessor> destination(c.destination.NewAccessor());
            interpolation->SetAccessor(source.get());
            Lut lut;
            lut.Load();
            EXPECT_EQ(RunSpecialised(toRowZero, *interpolation, lut, *source, *destination, c.destination,
                                     RunPath::kVector),
                      RunPath::kGeneric);
        }
    }
}

// One image as source and destination: the generic loop reads pixels it has
// already written, row-major, and the result depends on that order.
TEST(SpecialisedRun, InPlaceRunsGiveTheGenericBytes) {
    std::mt19937 rng(31);
    Image original(kPixelFormatRGBA, 23, 17);
    FillSource(original, rng);
    for (int method = 1; method <= 5; ++method) {
        for (double angle : {0.0, 30.0, 90.0}) {
            SCOPED_TRACE(::testing::Message() << "method " << method << " angle " << angle);
            Image image(kPixelFormatRGBA, 23, 17);
            RunCase s{kPixelFormatRGBA, 23, 17, 23, 17, method, 1.25, angle, 1, 0, false, false, false, 0, 0};
            auto m = Manipulator(s, image, image);
            std::copy(original.Data(), original.Data() + original.Bytes(), image.Data());
            m->Run(RunPath::kGeneric);
            const std::vector<uint8_t> expected(image.Data(), image.Data() + image.Bytes());
            std::copy(original.Data(), original.Data() + original.Bytes(), image.Data());
            m->Run();
            EXPECT_EQ(FirstDifference(expected, image), -1);
            EXPECT_FALSE(RunPortable(*m));
        }
    }
}

// A kernel of one's own: the specialised loops cannot know its weights.
class InterpolationBicubicBox final : public InterpolationBicubic {
public:
    InterpolationBicubicBox() : InterpolationBicubic(kInterpolationBicubicA) {}
    double Weight(double t) const override { return t < 0.75 ? 0.5 : 0.0; }
};

TEST(SpecialisedRun, UnknownClassesKeepTheGenericPath) {
    std::mt19937 rng(5);
    Image source(kPixelFormatARGB, 9, 9);
    FillSource(source, rng);
    Image destination(kPixelFormatRGBA, 9, 9);
    ImageManipulator m;
    m.Load(new InterpolationBicubicBox());
    m.SetSource(&source);
    m.SetDestination(&destination);
    EXPECT_FALSE(RunPortable(m));

    Poison(destination);
    m.Run();
    // At the integer position (4, 4) only distance 0 has a weight, 0.5: one
    // term, the pixel itself scaled twice. Kernel A, whose code the box
    // borrows, would mix in the neighbours.
    auto acc = std::unique_ptr<PixelAccessor>(source.NewAccessor());
    const uint8_t* out = destination.Data() + (4 * 9 + 4) * 4;
    const auto red = static_cast<uint8_t>(static_cast<uint8_t>(acc->Get(4, 4).Red() * 0.5) * 0.5);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[0], red);

    // Destinations other than Tk's RGBA are left to the generic loop as well.
    for (int format : {kPixelFormatRGB, kPixelFormatI16, kPixelFormatARGB, kPixelFormatGray}) {
        Image other(static_cast<PixelFormat>(format), 9, 9);
        ImageManipulator n;
        n.SetSource(&source);
        n.SetDestination(&other);
        EXPECT_FALSE(RunPortable(n)) << "destination format " << format;
    }
}

}  // namespace
