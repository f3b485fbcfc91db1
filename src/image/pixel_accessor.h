#pragma once

#include <cstdint>

#include "diag/scope_trace.h"
#include "image/image.h"
#include "image/pixel.h"

// Reads and writes the pixels of one Image as Pixel values, guarding every
// access: outside the image Get returns the class's default pixel and Set does
// nothing, which the resamplers rely on at the edges.
class PixelAccessor {
public:
    PixelAccessor(Image* image, uint32_t bytesPerPixel);

    virtual void Set(int col, int row, const Pixel& pixel) = 0;
    virtual Pixel Current() const = 0;
    virtual Pixel Get(int col, int row) const = 0;
    // Declared after the three operations so that they keep the first slots.
    virtual ~PixelAccessor() = default;

    bool Contains(int col, int row) const {
        return col >= 0 && static_cast<uint32_t>(col) < width_ && row >= 0 &&
               static_cast<uint32_t>(row) < height_;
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

// Signed 16-bit gray samples, least significant byte first.
class PixelAccessorI16 final : public PixelAccessor {
public:
    explicit PixelAccessorI16(Image* image);

    static Pixel DefaultPixel() { return Pixel(int16_t{-32768}); }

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

    // Whole-pixel codecs for one pixel's bytes, shared with the fast loops.
    static Pixel Load(const uint8_t* p) {
        return Pixel(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
    }
    static void Store(uint8_t* p, const Pixel& pixel) {
        const auto v = static_cast<uint16_t>(pixel.Value());
        p[0] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>(v >> 8);
    }

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * 2) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; two bytes per sample
};

// Bytes R, G, B; reads as opaque ARGB, stores R, G, B and drops alpha.
class PixelAccessorRGB final : public PixelAccessor {
public:
    explicit PixelAccessorRGB(Image* image);

    static Pixel DefaultPixel() { return Pixel(0, 0, 0, 0); }

    void Set(int col, int row, const Pixel& pixel) override {
        ScopeTrace trace("PixelAccessorRGB::Set", false);
        if (pixel.Format() != kPixelFormatRGB) trace.Error("wrong pixel format. %d\n", pixel.Format());
        if (!Contains(col, row)) return;
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Error("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * 3), bytes_);
            return;
        }
        Store(data_ + index * 3, pixel);
    }
    Pixel Current() const override { return At(cursor_); }
    Pixel Get(int col, int row) const override {
        ScopeTrace trace("PixelAccessorRGB::Get", false);
        if (!Contains(col, row)) return DefaultPixel();
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Debug("offset is wrong. %d/%d\n", col, row);
            return DefaultPixel();
        }
        return Load(data_ + index * 3);
    }

    static Pixel Load(const uint8_t* p) { return Pixel(255, p[0], p[1], p[2]); }
    static void Store(uint8_t* p, const Pixel& pixel) {
        p[0] = pixel.Red();
        p[1] = pixel.Green();
        p[2] = pixel.Blue();
    }

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * 3) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; three bytes per pixel
};

// Bytes A, R, G, B.
class PixelAccessorARGB final : public PixelAccessor {
public:
    explicit PixelAccessorARGB(Image* image);

    static Pixel DefaultPixel() { return Pixel(0, 0, 0, 0); }

    void Set(int col, int row, const Pixel& pixel) override {
        ScopeTrace trace("PixelAccessorARGB::Set", false);
        if (pixel.Format() != kPixelFormatARGB) trace.Error("wrong pixel format. %d\n", pixel.Format());
        if (!Contains(col, row)) return;
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Error("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * 4), bytes_);
            return;
        }
        Store(data_ + index * 4, pixel);
    }
    Pixel Current() const override { return At(cursor_); }
    Pixel Get(int col, int row) const override {
        ScopeTrace trace("PixelAccessorARGB::Get", false);
        if (!Contains(col, row)) return DefaultPixel();
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Debug("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * 4), bytes_);
            return DefaultPixel();
        }
        return Load(data_ + index * 4);
    }

    static Pixel Load(const uint8_t* p) { return Pixel(p[0], p[1], p[2], p[3]); }
    static void Store(uint8_t* p, const Pixel& pixel) {
        p[0] = pixel.Alpha();
        p[1] = pixel.Red();
        p[2] = pixel.Green();
        p[3] = pixel.Blue();
    }

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * 4) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; four bytes per pixel
};

// Bytes R, G, B, A, Tk's photo layout; reads and stores ARGB pixels.
class PixelAccessorRGBA final : public PixelAccessor {
public:
    explicit PixelAccessorRGBA(Image* image);

    static Pixel DefaultPixel() { return Pixel(0, 0, 0, 0); }

    void Set(int col, int row, const Pixel& pixel) override {
        ScopeTrace trace("PixelAccessorRGBA::Set", false);
        if (pixel.Format() != kPixelFormatARGB) trace.Error("wrong pixel format. %d\n", pixel.Format());
        if (!Contains(col, row)) return;
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Error("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * 4), bytes_);
            return;
        }
        Store(data_ + index * 4, pixel);
    }
    Pixel Current() const override { return At(cursor_); }
    Pixel Get(int col, int row) const override {
        ScopeTrace trace("PixelAccessorRGBA::Get", false);
        if (!Contains(col, row)) return DefaultPixel();
        const int64_t index = IndexOf(col, row);
        if (!InBuffer(index)) {
            trace.Debug("offset is wrong. %d, %d %d/%d\n", col, row, static_cast<int>(index * 4), bytes_);
            return DefaultPixel();
        }
        return Load(data_ + index * 4);
    }

    static Pixel Load(const uint8_t* p) { return Pixel(p[3], p[0], p[1], p[2]); }
    static void Store(uint8_t* p, const Pixel& pixel) {
        p[0] = pixel.Red();
        p[1] = pixel.Green();
        p[2] = pixel.Blue();
        p[3] = pixel.Alpha();
    }

private:
    Pixel At(int64_t index) const { return InBuffer(index) ? Load(data_ + index * 4) : DefaultPixel(); }

    uint8_t* data_;  // the buffer; four bytes per pixel
};
