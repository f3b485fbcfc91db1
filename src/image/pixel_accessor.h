#pragma once

#include <cstdint>

#include "diag/scope_trace.h"
#include "image/image.h"
#include "image/pixel.h"
#include "image/pixel_layout.h"

// Reads and writes the pixels of one Image as Pixel values, guarding every
// access: outside the image Get returns the class's default pixel and Set does
// nothing, which the resamplers rely on at the edges.
class PixelAccessor {
public:
    PixelAccessor(Image* image, uint32_t bytesPerPixel);

    virtual void Set(int col, int row, const Pixel& pixel) = 0;
    virtual Pixel Current() const = 0;
    virtual Pixel Get(int col, int row) const = 0;
    // Declared after the three operations so that they keep the first slots
    // (kept on purpose, doc/design.md).
    virtual ~PixelAccessor() = default;

    bool Contains(int col, int row) const {
        return col >= 0 && static_cast<uint32_t>(col) < width_ && row >= 0 && static_cast<uint32_t>(row) < height_;
    }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Count() const { return count_; }
    const Image* GetImage() const { return image_; }

protected:
    // Pixel index of a position, in 64 bits so that no size can overflow it.
    int64_t IndexOf(int col, int row) const { return int64_t{row} * width_ + col; }
    // True when the whole pixel at index lies inside the buffer.
    bool InBuffer(int64_t index) const { return index >= 0 && index < int64_t{count_}; }

    Image* image_;     // the image read and written; borrowed
    uint32_t count_;   // whole pixels in the buffer
    uint32_t bytes_;   // the image's byte count
    uint32_t width_;   // the image's width
    uint32_t height_;  // the image's height
    int cursor_ = 0;   // pixel index read by Current()
};

// A colour Pixel and its word (pixel_layout.h).
inline Pixel PixelOfWord(uint32_t word) {
    return Pixel(static_cast<uint8_t>(WordChannel(word, 0)), static_cast<uint8_t>(WordChannel(word, 1)),
                 static_cast<uint8_t>(WordChannel(word, 2)), static_cast<uint8_t>(WordChannel(word, 3)));
}
inline uint32_t WordOfPixel(const Pixel& pixel) {
    return PackWord(pixel.Alpha(), pixel.Red(), pixel.Green(), pixel.Blue());
}

// Signed 16-bit gray samples, least significant byte first.
class PixelAccessorI16 final : public PixelAccessor {
public:
    explicit PixelAccessorI16(Image* image);

    static Pixel DefaultPixel() { return Pixel(kOutsideValue); }

    void Set(int col, int row, const Pixel& pixel) override {
        ScopeTrace trace("PixelAccessorI16::Set", false);
        if (!Contains(col, row)) return;
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Error("offset is wrong. %d/%d\n", static_cast<int>(index), count_);
            return;
        }
        Store(data_ + index * 2, pixel);
    }
    Pixel Current() const override { return At(cursor_); }
    Pixel Get(int col, int row) const override {
        ScopeTrace trace("PixelAccessorI16::Get", false);
        if (!Contains(col, row)) return DefaultPixel();
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Debug("offset is wrong. %d/%d\n", static_cast<int>(index), count_);
            return DefaultPixel();
        }
        return Load(data_ + index * 2);
    }

    static Pixel Load(const uint8_t* p) { return Pixel(I16Layout::Value(p)); }
    static void Store(uint8_t* p, const Pixel& pixel) { I16Layout::StoreValue(p, pixel.Value()); }

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * 2) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; two bytes per sample
};

// The formats whose pixels are words of pixel_layout.h: one body serves
// them all, with the names that their traces carry and the pixel format
// their Set expects.
template <class Layout, const char* kSetName, const char* kGetName, int kSetFormat>
class PixelAccessorOfWords : public PixelAccessor {
public:
    static Pixel DefaultPixel() { return PixelOfWord(kOutsideWord); }

    void Set(int col, int row, const Pixel& pixel) override {
        ScopeTrace trace(kSetName, false);
        if (pixel.Format() != kSetFormat) trace.Error("wrong pixel format. %d\n", pixel.Format());
        if (!Contains(col, row)) return;
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Error("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * Layout::kBytes), bytes_);
            return;
        }
        Store(data_ + index * Layout::kBytes, pixel);
    }
    Pixel Current() const override { return At(cursor_); }
    Pixel Get(int col, int row) const override {
        ScopeTrace trace(kGetName, false);
        if (!Contains(col, row)) return DefaultPixel();
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Debug("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * Layout::kBytes), bytes_);
            return DefaultPixel();
        }
        return Load(data_ + index * Layout::kBytes);
    }

    static Pixel Load(const uint8_t* p) { return PixelOfWord(Layout::Word(p)); }
    static void Store(uint8_t* p, const Pixel& pixel) { Layout::Store(p, WordOfPixel(pixel)); }

protected:
    PixelAccessorOfWords(Image* image, uint8_t* data) : PixelAccessor(image, Layout::kBytes), data_(data) {}

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * Layout::kBytes) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; Layout::kBytes per pixel
};

inline constexpr char kRgbSetName[] = "PixelAccessorRGB::Set";
inline constexpr char kRgbGetName[] = "PixelAccessorRGB::Get";
inline constexpr char kGraySetName[] = "PixelAccessorGray::Set";
inline constexpr char kGrayGetName[] = "PixelAccessorGray::Get";
inline constexpr char kArgbSetName[] = "PixelAccessorARGB::Set";
inline constexpr char kArgbGetName[] = "PixelAccessorARGB::Get";
inline constexpr char kRgbaSetName[] = "PixelAccessorRGBA::Set";
inline constexpr char kRgbaGetName[] = "PixelAccessorRGBA::Get";

// Bytes R, G, B; reads as opaque ARGB, stores R, G, B and drops alpha.
class PixelAccessorRGB final : public PixelAccessorOfWords<RgbLayout, kRgbSetName, kRgbGetName, kPixelFormatRGB> {
public:
    explicit PixelAccessorRGB(Image* image);
};

// One gray byte; reads as opaque ARGB gray, stores the red channel. Meant for
// the results of I16 sources, whose pixels are gray.
class PixelAccessorGray final : public PixelAccessorOfWords<GrayLayout, kGraySetName, kGrayGetName, kPixelFormatARGB> {
public:
    explicit PixelAccessorGray(Image* image);
};

// Bytes A, R, G, B (the working layout); reads and stores ARGB pixels.
class PixelAccessorARGB final : public PixelAccessorOfWords<ArgbLayout, kArgbSetName, kArgbGetName, kPixelFormatARGB> {
public:
    explicit PixelAccessorARGB(Image* image);
};

// Bytes R, G, B, A, Tk's photo layout; reads and stores ARGB pixels.
class PixelAccessorRGBA final : public PixelAccessorOfWords<RgbaLayout, kRgbaSetName, kRgbaGetName, kPixelFormatARGB> {
public:
    explicit PixelAccessorRGBA(Image* image);
};
