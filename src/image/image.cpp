#include "image/image.h"

#include "diag/scope_trace.h"
#include "image/pixel_accessor.h"

uint32_t Image::BytesPerPixel(int format) {
    switch (format) {
    case kPixelFormatI16: return 2;
    case kPixelFormatRGB: return 3;
    case kPixelFormatARGB: return 4;
    default: return 0;
    }
}

Image::Image(PixelFormat format, uint32_t width, uint32_t height) : format_(format) {
    ScopeTrace trace("Image::Image", true);
    const uint32_t bpp = BytesPerPixel(format);
    if (bpp == 0) trace.Error("unknown pixel format.\n");
    bytes_ = width * height * bpp;
    if (bytes_ == 0) trace.Error("bytes is 0.\n");
    width_ = width;
    height_ = height;
    // Every user fills the whole buffer before reading it, so it is not cleared.
    data_.reset(new uint8_t[bytes_]);
}

PixelAccessor* Image::NewAccessor() {
    switch (format_) {
    case kPixelFormatI16: return new PixelAccessorI16(this);
    case kPixelFormatRGB: return new PixelAccessorRGB(this);
    case kPixelFormatARGB: return new PixelAccessorARGB(this);
    default: return nullptr;
    }
}
