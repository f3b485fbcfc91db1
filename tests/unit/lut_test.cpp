#include "lut/lut.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Gray level of an I16 sample, checked to be opaque gray.
int Gray(const Lut& lut, int value) {
    const Pixel p = lut.Lookup(Pixel(static_cast<int16_t>(value)));
    EXPECT_EQ(p.Format(), kPixelFormatARGB) << value;
    EXPECT_EQ(p.Alpha(), 255) << value;
    EXPECT_EQ(p.Green(), p.Red()) << value;
    EXPECT_EQ(p.Blue(), p.Red()) << value;
    return p.Red();
}

std::unique_ptr<Lut> LoadedI16(int level, int width) {
    auto lut = std::make_unique<Lut>(kPixelFormatI16);
    lut->SetLevel(level);
    lut->SetWidth(width);
    lut->Load();
    return lut;
}

TEST(Lut, Constructors) {
    const Lut plain;
    EXPECT_EQ(plain.Format(), kPixelFormatNone);
    EXPECT_EQ(plain.Level(), 0);
    EXPECT_EQ(plain.Width(), 1024);
    EXPECT_FALSE(plain.Dirty());
    for (int format : {kPixelFormatI16, kPixelFormatRGB, kPixelFormatARGB}) {
        const Lut lut{PixelFormat(format)};
        EXPECT_EQ(lut.Format(), format);
        EXPECT_EQ(lut.Level(), 0);
        EXPECT_EQ(lut.Width(), 1024);
        EXPECT_TRUE(lut.Dirty());
        for (uint32_t i : {0u, 1u, 128u, 255u}) EXPECT_EQ(lut.Palette()[i], 0xFF000000u | i << 16 | i << 8 | i);
    }
}

TEST(Lut, WidthBelowOneIsStoredAsOne) {
    Lut lut(kPixelFormatI16);
    for (int width : {0, -5, INT_MIN}) {
        lut.SetWidth(width);
        EXPECT_EQ(lut.Width(), 1) << width;
    }
    lut.SetWidth(7);
    EXPECT_EQ(lut.Width(), 7);
}

TEST(Lut, WindowTable) {
    const struct {
        const char* what;
        int level, width;
        std::vector<std::pair<int, int>> grays;  // sample value, gray level
    } cases[] = {
        {"level 0, width 1024: ramp from -512, 255 from 512",
         0,
         1024,
         {{-32768, 0},
          {-513, 0},
          {-512, 0},
          {-511, 0},
          {-507, 1},
          {511, 254},
          {512, 255},
          {1023, 255},
          {1024, 255},
          {32767, 255}}},
        {"width 1: one ramp entry of 0", 100, 1, {{-32768, 0}, {99, 0}, {100, 0}, {101, 255}, {32767, 255}}},
        {"width 2", 100, 2, {{98, 0}, {99, 0}, {100, 127}, {101, 255}, {102, 255}}},
        // 255 / 25 is just under 10.2, so 25 steps stay just under 255.
        {"width 25: 254 after 25 steps", 0, 25, {{-13, 0}, {-12, 0}, {13, 254}, {14, 255}, {25, 255}}},
        {"level 40000, width 14465: above the range", 40000, 14465, {{-32768, 0}, {0, 0}, {32767, 0}}},
        {"level 40000, width 14466: the window reaches 32767", 40000, 14466, {{32766, 0}, {32767, 255}}},
        {"level -40000, width 1: below the range", -40000, 1, {{-32768, 255}, {0, 255}, {32767, 255}}},
        // The ramp counts from the first entry written, not from lower.
        {"level -32768: lower raised to -32768",
         -32768,
         1024,
         {{-32768, 0}, {-32764, 0}, {-32763, 1}, {-31745, 254}, {-31744, 255}, {32767, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lut = LoadedI16(c.level, c.width);
        EXPECT_FALSE(lut->Dirty());
        for (auto [value, gray] : c.grays) EXPECT_EQ(Gray(*lut, value), gray) << "sample " << value;
    }
}

TEST(Lut, TableIsMonotoneAndEndsAt255) {
    for (auto [level, width] : {std::pair{0, 1024}, std::pair{100, 2}, std::pair{-20000, 3000}, std::pair{7, 1}}) {
        const auto lut = LoadedI16(level, width);
        for (int i = 1; i < 65536; ++i) ASSERT_LE(lut->Table()[i - 1], lut->Table()[i]) << "entry " << i;
        EXPECT_EQ(lut->Table()[65535], 255);
    }
}

// Level and width are any ints; the window is computed in 64 bits, so no
// sum or difference overflows and a window outside the covered range fills
// the table with 0 or 255.
TEST(Lut, ExtremeLevelsAndWidthsGiveAWellDefinedTable) {
    const struct {
        int level, width;
        std::vector<std::pair<int, int>> grays;
    } cases[] = {
        {INT_MAX, INT_MAX, {{-32768, 0}, {32767, 0}}},
        {INT_MAX, 1, {{-32768, 0}, {32767, 0}}},
        {INT_MAX, INT_MIN, {{-32768, 0}, {32767, 0}}},  // width stored as 1
        {INT_MIN, 1, {{-32768, 255}, {32767, 255}}},
        {INT_MIN, 2, {{-32768, 255}, {32767, 255}}},  // level - 1 leaves int
        {INT_MIN, INT_MIN, {{-32768, 255}, {32767, 255}}},
        // upper = INT_MIN + INT_MAX = -1; the ramp is too shallow to reach 1.
        {INT_MIN, INT_MAX, {{-32768, 0}, {-2, 0}, {-1, 255}, {32767, 255}}},
        // Both ends clamped: a ramp over the whole range that stays at 0.
        {0, INT_MAX, {{-32768, 0}, {0, 0}, {32766, 0}, {32767, 255}}},
        {INT_MAX - 5, INT_MAX, {{-32768, 0}, {32767, 0}}},
        {-32768 - INT_MAX / 2, INT_MAX, {{-32768, 0}, {32766, 0}, {32767, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " width " << c.width);
        const auto lut = LoadedI16(c.level, c.width);
        for (int i = 1; i < 65536; ++i) ASSERT_LE(lut->Table()[i - 1], lut->Table()[i]) << "entry " << i;
        for (auto [value, gray] : c.grays) EXPECT_EQ(Gray(*lut, value), gray) << "sample " << value;
    }
}

TEST(Lut, LookupByThePixelsFormat) {
    auto i16 = LoadedI16(0, 1024);
    Lut rgb(kPixelFormatRGB);
    rgb.Load();
    Lut argb(kPixelFormatARGB);
    argb.Load();
    const Lut plain;
    // An RGB pixel (format 5) with r, g, b = 1, 2, 3 and alpha 0.
    const Pixel rgbPixel = Pixel(kPixelFormatRGB) + Pixel(0, 1, 2, 3);
    ASSERT_EQ(rgbPixel.Format(), kPixelFormatRGB);
    ASSERT_EQ(rgbPixel.Alpha(), 0);

    for (const Lut* lut : std::initializer_list<const Lut*>{i16.get(), &rgb, &argb, &plain}) {
        SCOPED_TRACE(::testing::Message() << "table of format " << lut->Format());
        const Pixel a = lut->Lookup(Pixel(0, 1, 2, 3));
        EXPECT_EQ(a.Format(), kPixelFormatARGB);
        EXPECT_EQ(a.Alpha(), 0);
        EXPECT_EQ(a.Red(), 1);
        EXPECT_EQ(a.Green(), 2);
        EXPECT_EQ(a.Blue(), 3);
        const Pixel r = lut->Lookup(rgbPixel);
        EXPECT_EQ(r.Format(), kPixelFormatARGB);
        EXPECT_EQ(r.Alpha(), 255);
        EXPECT_EQ(r.Red(), 1);
        EXPECT_EQ(r.Green(), 2);
        EXPECT_EQ(r.Blue(), 3);
        for (int format : {0, 4, 7}) {
            const Pixel unknown = lut->Lookup(Pixel(PixelFormat(format)));
            EXPECT_EQ(unknown.Format(), kPixelFormatNone);
            EXPECT_EQ(unknown.Alpha() | unknown.Red() | unknown.Green() | unknown.Blue() | unknown.Value(), 0);
        }
    }
    // Every I16 sample maps through its table entry to opaque gray.
    for (int v = -32768; v <= 32767; ++v) {
        const uint8_t t = i16->Table()[v + 32768];
        const Pixel p = i16->Lookup(Pixel(static_cast<int16_t>(v)));
        ASSERT_TRUE(p.Format() == kPixelFormatARGB && p.Alpha() == 255 && p.Red() == t && p.Green() == t &&
                    p.Blue() == t)
            << "sample " << v;
    }
}

TEST(Lut, TablesThatDoNotCoverI16ClampTheirIndex) {
    // An RGB table starts at sample 0, so negative samples have no entry: they
    // read entry 0 instead of memory before the table.
    Lut rgb(kPixelFormatRGB);
    rgb.SetLevel(-40000);
    rgb.SetWidth(1);
    rgb.Load();
    EXPECT_EQ(rgb.Table()[0], 255);
    EXPECT_EQ(Gray(rgb, -1), 255);
    EXPECT_EQ(Gray(rgb, -32768), 255);
    const Lut plain;
    EXPECT_EQ(plain.Lookup(Pixel(int16_t{-32768})).Alpha(), 255);
}

TEST(Lut, LoadRebuildsOnlyWhenDirty) {
    Lut lut(kPixelFormatI16);
    lut.SetLevel(0);
    lut.SetWidth(1024);
    lut.Load();
    ASSERT_EQ(Gray(lut, 0), 127);
    lut.SetLevel(1000);
    EXPECT_TRUE(lut.Dirty());
    EXPECT_EQ(Gray(lut, 0), 127) << "the table changes only in Load";
    lut.Load();
    EXPECT_FALSE(lut.Dirty());
    EXPECT_EQ(Gray(lut, 0), 0);
    EXPECT_EQ(Gray(lut, 1000), 127);
    lut.Load();  // nothing changed: the same table
    EXPECT_EQ(Gray(lut, 1000), 127);
    lut.SetWidth(2);
    EXPECT_EQ(Gray(lut, 1000), 127);
    lut.Load();
    EXPECT_EQ(Gray(lut, 1000), 127);
    EXPECT_EQ(Gray(lut, 1001), 255);
    EXPECT_EQ(Gray(lut, 999), 0);
}

TEST(Lut, ArgbTableIsNeverBuilt) {
    // Level 0, width 1 would put 255 in every entry from sample 1 on.
    Lut lut(kPixelFormatARGB);
    lut.SetLevel(0);
    lut.SetWidth(1);
    lut.Load();
    EXPECT_TRUE(lut.Dirty());
    int nonzero = 0;
    for (int i = 0; i < 65536; ++i) nonzero += lut.Table()[i] != 0;
    EXPECT_EQ(nonzero, 0);

    // An RGB table is built, over samples 0 to 65535.
    Lut rgb(kPixelFormatRGB);
    rgb.SetLevel(0);
    rgb.SetWidth(1);
    rgb.Load();
    EXPECT_FALSE(rgb.Dirty());
    EXPECT_EQ(rgb.Table()[0], 0);
    EXPECT_EQ(rgb.Table()[1], 255);
    EXPECT_EQ(rgb.Table()[65535], 255);

    // The default table is clean and stays empty.
    Lut plain;
    plain.Load();
    EXPECT_EQ(plain.Table()[65535], 0);
}

}  // namespace
