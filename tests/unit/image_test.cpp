/*
 * Checks how an Image's byte count follows from its format and size, and how the accessor it hands
 * out maps coordinates to those bytes. The tests mostly build an Image, wrap its accessor with
 * AccessorOf, then write on one side and read on the other, so raw bytes and Pixel values check
 * each other. Accessor and image share one buffer: a Set shows in Data() at once. Later tests
 * cover outside coordinates, empty and null images and a wrapped byte count.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/pixel_accessor.h"

namespace {

// The caller owns what NewAccessor returns. For a format without an accessor the result is an
// empty unique_ptr, which the first test compares with nullptr.
std::unique_ptr<PixelAccessor> AccessorOf(Image& image) { return std::unique_ptr<PixelAccessor>(image.NewAccessor()); }

TEST(Image, ByteCountsAndAccessorKinds) {
    struct Case {
        int format;
        uint32_t width, height, bytes;
        bool hasAccessor;
    };
    // Bytes are width * height * pixel size, so 3 x 2 gives 12, 18 and 24 at 2, 3 and 4 bytes per
    // pixel. The unknown formats 4 and 0 count 0 bytes.
    const Case cases[] = {
        {kPixelFormatI16, 1, 1, 2, true},
        {kPixelFormatI16, 3, 2, 12, true},
        {kPixelFormatRGB, 3, 2, 18, true},
        {kPixelFormatARGB, 3, 2, 24, true},
        {kPixelFormatARGB, 0, 5, 0, true},
        {kPixelFormatARGB, 5, 0, 0, true},
        {4, 3, 2, 0, false},
        {0, 3, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        Image image(PixelFormat(c.format), c.width, c.height);
        EXPECT_EQ(image.Format(), c.format);
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        EXPECT_EQ(image.Bytes(), c.bytes);
        // Holds for the rows with 0 bytes too, so a null test on Data() cannot detect an empty
        // image.
        EXPECT_NE(image.Data(), nullptr);
        EXPECT_EQ(AccessorOf(image) != nullptr, c.hasAccessor);
    }
}

TEST(PixelAccessor, ContainsIsTheImageRectangle) {
    Image image(kPixelFormatARGB, 3, 2);
    auto acc = AccessorOf(image);
    EXPECT_TRUE(acc->Contains(0, 0));
    EXPECT_TRUE(acc->Contains(2, 1));
    EXPECT_FALSE(acc->Contains(3, 0));
    EXPECT_FALSE(acc->Contains(0, 2));
    EXPECT_FALSE(acc->Contains(-1, 0));
    EXPECT_FALSE(acc->Contains(0, -1));
    // TruncateToIndex yields INT32_MIN for NaN and for coordinates that do not fit, so this index
    // does occur.
    EXPECT_FALSE(acc->Contains(INT32_MIN, INT32_MIN));
}

// The byte layouts are external formats: raw files and Tk photos map onto them.
TEST(PixelAccessor, I16LayoutIsLittleEndianSigned) {
    Image image(kPixelFormatI16, 3, 2);
    const uint8_t bytes[12] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0x00, 0x00};
    std::copy(bytes, bytes + 12, image.Data());
    auto acc = AccessorOf(image);
    EXPECT_EQ(acc->Get(0, 0).Value(), 1);
    EXPECT_EQ(acc->Get(1, 0).Value(), -1);
    EXPECT_EQ(acc->Get(2, 0).Value(), -32768);
    EXPECT_EQ(acc->Get(0, 1).Value(), 32767);
    EXPECT_EQ(acc->Get(1, 1).Value(), 0x1234);
    EXPECT_EQ(acc->Get(1, 1).Format(), kPixelFormatI16);

    acc->Set(2, 1, Pixel(int16_t{-2}));
    // Pixel (2, 1) has index 1 * 3 + 2 = 5, hence bytes 10 and 11; -2 is 0xFFFE, low byte first.
    EXPECT_EQ(image.Data()[10], 0xFE);
    EXPECT_EQ(image.Data()[11], 0xFF);
    // The I16 accessor stores Value() of any pixel without a format check.
    Pixel stale(1, 2, 3, 4);
    // SetARGB leaves the 7 in place, so the pixel carries it under another format.
    stale.SetI16(7);
    stale.SetARGB(1, 2, 3, 4);
    acc->Set(0, 0, stale);
    EXPECT_EQ(acc->Get(0, 0).Value(), 7);
}

TEST(PixelAccessor, RgbReadsOpaqueArgbAndDropsAlphaOnStore) {
    Image image(kPixelFormatRGB, 3, 2);
    for (uint32_t i = 0; i < image.Bytes(); ++i) image.Data()[i] = static_cast<uint8_t>(i);
    auto acc = AccessorOf(image);
    const Pixel last = acc->Get(2, 1);  // bytes 15..17
    EXPECT_EQ(last.Format(), kPixelFormatARGB);
    EXPECT_EQ(last.Alpha(), 255);
    EXPECT_EQ(last.Red(), 15);
    EXPECT_EQ(last.Green(), 16);
    EXPECT_EQ(last.Blue(), 17);

    acc->Set(2, 1, Pixel(9, 100, 101, 102));  // wrong format is stored anyway
    EXPECT_EQ(image.Data()[15], 100);
    EXPECT_EQ(image.Data()[16], 101);
    EXPECT_EQ(image.Data()[17], 102);
    // The blue byte of the pixel before; it would change if the store began one byte early.
    EXPECT_EQ(image.Data()[14], 14);
}

TEST(PixelAccessor, ArgbRoundTripsAllFourBytes) {
    Image image(kPixelFormatARGB, 3, 2);
    for (uint32_t i = 0; i < image.Bytes(); ++i) image.Data()[i] = static_cast<uint8_t>(i);
    auto acc = AccessorOf(image);
    const Pixel last = acc->Get(2, 1);  // bytes 20..23
    EXPECT_EQ(last.Alpha(), 20);
    EXPECT_EQ(last.Red(), 21);
    EXPECT_EQ(last.Green(), 22);
    EXPECT_EQ(last.Blue(), 23);
    acc->Set(1, 0, Pixel(4, 3, 2, 1));
    const std::vector<uint8_t> stored(image.Data() + 4, image.Data() + 8);
    EXPECT_EQ(stored, (std::vector<uint8_t>{4, 3, 2, 1}));
    // The Get and Set calls above have not moved the cursor.
    EXPECT_EQ(acc->Current().Alpha(), 0);  // cursor 0 reads pixel 0
    EXPECT_EQ(acc->Current().Red(), 1);
}

TEST(PixelAccessor, OutsideReadsDefaultAndWritesNothing) {
    Image i16(kPixelFormatI16, 1, 1);
    i16.Data()[0] = 5;
    i16.Data()[1] = 0;
    auto a16 = AccessorOf(i16);
    EXPECT_EQ(a16->Get(0, 0).Value(), 5);
    for (auto pos : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
        const Pixel p = a16->Get(pos.first, pos.second);
        EXPECT_EQ(p.Format(), kPixelFormatI16);
        // -32768 is also a storable value, so only Contains tells an outside read from a stored
        // one.
        EXPECT_EQ(p.Value(), -32768);
    }

    for (int format : {kPixelFormatRGB, kPixelFormatARGB}) {
        Image image(PixelFormat(format), 2, 2);
        std::fill(image.Data(), image.Data() + image.Bytes(), uint8_t{0x5A});
        auto acc = AccessorOf(image);
        // With width 2, (2, 0) and (-1, 1) give linear indices 2 and 1, both inside the buffer, so
        // x must be checked by itself.
        for (auto pos : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-1, 1}, std::pair{INT32_MIN, 0}}) {
            const Pixel p = acc->Get(pos.first, pos.second);
            EXPECT_EQ(p.Format(), kPixelFormatARGB);
            EXPECT_EQ(p.Alpha() | p.Red() | p.Green() | p.Blue(), 0);
            acc->Set(pos.first, pos.second, Pixel(1, 2, 3, 4));
        }
        for (uint32_t i = 0; i < image.Bytes(); ++i) EXPECT_EQ(image.Data()[i], 0x5A) << "byte " << i;
    }
}

TEST(PixelAccessor, EmptyImagesReadDefaultEverywhere) {
    Image image(kPixelFormatARGB, 0, 0);
    auto acc = AccessorOf(image);
    EXPECT_FALSE(acc->Contains(0, 0));
    EXPECT_EQ(acc->Get(0, 0).Alpha(), 0);
    acc->Set(0, 0, Pixel(1, 2, 3, 4));  // nothing to write, must not touch memory
    EXPECT_EQ(acc->Current().Format(), kPixelFormatARGB);
}

TEST(PixelAccessor, NullImageIsEmpty) {
    PixelAccessorARGB acc(nullptr);
    EXPECT_FALSE(acc.Contains(0, 0));
    EXPECT_EQ(acc.Get(0, 0).Alpha(), 0);
    acc.Set(0, 0, Pixel(1, 2, 3, 4));
    EXPECT_EQ(acc.Current().Red(), 0);
}

// A size whose byte count wraps in 32 bits gives a small buffer; every access
// must stay inside it (run under AddressSanitizer to see a stray one).
TEST(PixelAccessor, WrappedByteCountNeverLeavesTheBuffer) {
    // 65536 x 16385 x 4 = 2^32 + 2^18: the count wraps to 2^18 bytes.
    Image image(kPixelFormatARGB, 65536, 16385);
    ASSERT_EQ(image.Bytes(), 1u << 18);
    auto acc = AccessorOf(image);
    // Contains goes by width and height, not by the buffer's size.
    EXPECT_TRUE(acc->Contains(65535, 16384));
    // The byte offset is 2^32 + 262140. Cut to 32 bits it would be 262140, the buffer's last
    // pixel, so the offset must be compared with the size before it can wrap.
    acc->Set(65535, 16384, Pixel(1, 2, 3, 4));  // beyond the buffer: dropped
    EXPECT_EQ(acc->Get(65535, 16384).Alpha(), 0);
    acc->Set(1, 0, Pixel(9, 8, 7, 6));  // inside: stored
    EXPECT_EQ(acc->Get(1, 0).Alpha(), 9);
}

}  // namespace
