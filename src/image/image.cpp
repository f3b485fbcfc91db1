#include "image/image.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "diag/scope_trace.h"
#include "image/pixel_accessor.h"

namespace {

// A large buffer is aligned to 2 MiB and offered to the kernel for huge
// pages: a fresh 16 MiB buffer would otherwise take 4096 page faults on its
// first pass, a sizeable part of a whole command call.
uint8_t* AllocateBuffer(uint32_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    void* data = nullptr;
    if (bytes >= kHugePage) {
        const size_t size = (size_t{bytes} + kHugePage - 1) / kHugePage * kHugePage;
        data = std::aligned_alloc(kHugePage, size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (data != nullptr) madvise(data, size, MADV_HUGEPAGE);
#endif
    } else {
        data = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (data == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(data);
}

}  // namespace

void Image::FreeBuffer::operator()(uint8_t* data) const { std::free(data); }

uint32_t Image::BytesPerPixel(int format) {
    switch (format) {
    case kPixelFormatGray: return 1;
    case kPixelFormatI16: return 2;
    case kPixelFormatRGB: return 3;
    case kPixelFormatARGB:
    case kPixelFormatRGBA: return 4;
    default: return 0;
    }
}

Image::Image(PixelFormat format, uint32_t width, uint32_t height) : Image(format, width, height, nullptr) {
    // Every user fills the whole buffer before reading it, so it is not cleared.
    owned_.reset(AllocateBuffer(bytes_));
    data_ = owned_.get();
}

Image::Image(PixelFormat format, uint32_t width, uint32_t height, uint8_t* borrowed)
    : format_(format), data_(borrowed) {
    ScopeTrace trace("Image::Image", true);
    const uint32_t bpp = BytesPerPixel(format);
    if (bpp == 0) trace.Error("unknown pixel format.\n");
    bytes_ = width * height * bpp;
    if (bytes_ == 0) trace.Error("bytes is 0.\n");
    width_ = width;
    height_ = height;
}

PixelAccessor* Image::NewAccessor() {
    switch (format_) {
    case kPixelFormatI16: return new PixelAccessorI16(this);
    case kPixelFormatRGB: return new PixelAccessorRGB(this);
    case kPixelFormatARGB: return new PixelAccessorARGB(this);
    case kPixelFormatRGBA: return new PixelAccessorRGBA(this);
    case kPixelFormatGray: return new PixelAccessorGray(this);
    default: return nullptr;
    }
}
