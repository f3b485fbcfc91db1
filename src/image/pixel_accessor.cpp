/*
 * Builds the accessors by copying an image's sizes and data pointer once, so the image must
 * outlive its accessor. The base constructor sets the bounds, then each class keeps the pointer
 * that its inline Get and Set index.
 */
#include "image/pixel_accessor.h"

namespace {

// A null image reads as an empty one, so no access can reach through it.
uint32_t BytesOf(const Image* image) { return image ? image->Bytes() : 0; }
uint32_t WidthOf(const Image* image) { return image ? image->Width() : 0; }
uint32_t HeightOf(const Image* image) { return image ? image->Height() : 0; }
uint8_t* DataOf(Image* image) { return image ? image->Data() : nullptr; }

// Only logs: the members are already set by then, and a null image has width 0, so Contains
// refuses every position.
void CheckImage(const ScopeTrace& trace, const Image* image) {
    if (!image) trace.Error(" image is null.\n");
}

}  // namespace

// The division rounds down, so a partial last pixel is never counted: 10 bytes at 3 per pixel give
// 3. bytesPerPixel must not be 0.
PixelAccessor::PixelAccessor(Image* image, uint32_t bytesPerPixel)
    : image_(image),
      count_(BytesOf(image) / bytesPerPixel),
      bytes_(BytesOf(image)),
      width_(WidthOf(image)),
      height_(HeightOf(image)) {}

PixelAccessorI16::PixelAccessorI16(Image* image) : PixelAccessor(image, 2), data_(DataOf(image)) {
    ScopeTrace trace("PixelAccessorI16::PixelAccessorI16", true);
    CheckImage(trace, image);
}

// The pixel size comes from the layout's kBytes, here 3.
PixelAccessorRGB::PixelAccessorRGB(Image* image) : PixelAccessorOfWords(image, DataOf(image)) {
    ScopeTrace trace("PixelAccessorRGB::PixelAccessorRGB", true);
    CheckImage(trace, image);
}

PixelAccessorGray::PixelAccessorGray(Image* image) : PixelAccessorOfWords(image, DataOf(image)) {
    ScopeTrace trace("PixelAccessorGray::PixelAccessorGray", true);
    CheckImage(trace, image);
}

PixelAccessorARGB::PixelAccessorARGB(Image* image) : PixelAccessorOfWords(image, DataOf(image)) {
    ScopeTrace trace("PixelAccessorARGB::PixelAccessorARGB", true);
    CheckImage(trace, image);
}

PixelAccessorRGBA::PixelAccessorRGBA(Image* image) : PixelAccessorOfWords(image, DataOf(image)) {
    ScopeTrace trace("PixelAccessorRGBA::PixelAccessorRGBA", true);
    CheckImage(trace, image);
}
