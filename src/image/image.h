#pragma once

#include <cstdint>
#include <memory>

#include "image/pixel_format.h"

class PixelAccessor;

// A fixed-size, row-major pixel buffer of one format, without padding between
// rows. All pixel-level access goes through the accessor from NewAccessor().
class Image {
public:
    // The byte count is width x height x bytes per pixel in unsigned 32-bit
    // arithmetic; sizes whose count reaches 2^31 are outside the supported
    // range, but the accessors never step outside the buffer even then.
    Image(PixelFormat format, uint32_t width, uint32_t height);
    // A view of pixel memory that someone else owns (a photo's storage), laid
    // out as format with width x height pixels; the image never frees it.
    Image(PixelFormat format, uint32_t width, uint32_t height, uint8_t* borrowed);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int Format() const { return format_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Bytes() const { return bytes_; }
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }

    // A new accessor for formats I16, RGB, ARGB, RGBA and Gray, null for any
    // other. The caller owns it and deletes it through its PixelAccessor
    // pointer.
    PixelAccessor* NewAccessor();

    // Bytes per pixel of a format, 0 for an unknown one.
    static uint32_t BytesPerPixel(int format);

    // Images of 2^31 bytes or more are outside what the pipeline's 32-bit
    // offsets address; callers ask before they build one (or take a photo).
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 31;
    // The byte count in 64 bits, so that no size can wrap.
    static uint64_t BytesFor(int format, uint32_t width, uint32_t height) {
        return uint64_t{width} * height * BytesPerPixel(format);
    }
    static bool WithinLimit(int format, uint32_t width, uint32_t height) {
        return BytesFor(format, width, height) < kMaxBytes;
    }

private:
    int format_;           // PixelFormat code given at construction
    uint32_t width_ = 0;   // pixels per row
    uint32_t height_ = 0;  // rows
    struct FreeBuffer {
        void operator()(uint8_t* data) const;
    };
    std::unique_ptr<uint8_t[], FreeBuffer> owned_;  // the buffer when the image owns it
    uint8_t* data_ = nullptr;                       // the pixel buffer; contents unset until written
    uint32_t bytes_ = 0;                            // size of data_ in bytes
};
