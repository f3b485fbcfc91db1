#pragma once

#include <tcl.h>
#include <tk.h>

#include <cstdint>
#include <memory>

#include "image/image.h"

// Exchange of pixels between Tk photo images and the pipeline's working
// images. Tk 8.6 stores a photo as R, G, B, A bytes, rows without gaps; a
// working ARGB image of the same size has the same byte count, so pixel n
// occupies bytes 4n to 4n + 3 in both.

// Images (and photos) of 2^31 bytes or more are outside what the pipeline's
// 32-bit offsets can address.
inline constexpr uint64_t kPhomatMaxImageBytes = uint64_t{1} << 31;

// Byte count of an image in 64 bits, so that no size can wrap.
inline uint64_t PhomatImageBytes(uint64_t bytesPerPixel, uint64_t width, uint64_t height) {
    return width * height * bytesPerPixel;
}

// The photo of that name, or null with "could not get image[name]
// information." as the whole result. An interpreter without a Tk main window
// has no photos; it is asked before Tk, which would need that window.
Tk_PhotoHandle PhomatFindPhoto(Tcl_Interp* interp, const char* name);

// Reads the photo's block and checks that its storage fits a working image;
// otherwise leaves "image[name] is too large." and returns TCL_ERROR.
int PhomatGetPhotoBlock(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name,
                        Tk_PhotoImageBlock& block);

// A new image, or null with "not enough memory for a W x H image." appended
// when its buffer cannot be allocated.
std::unique_ptr<Image> PhomatNewImage(Tcl_Interp* interp, PixelFormat format, uint32_t width,
                                      uint32_t height);

// Copies the photo's pixels into an ARGB working image of the photo's size.
void PhomatPhotoToImage(const Tk_PhotoImageBlock& block, Image& image);

// Copies an ARGB working image into the photo's storage, every pixel whole;
// with opaque set every alpha becomes 255, otherwise the image's alpha is kept.
void PhomatImageToPhoto(const Image& image, Tk_PhotoImageBlock& block, bool opaque);

// Tells Tk that the whole photo has new contents (already in its storage).
// Returns TCL_ERROR with Tk's message when Tk cannot take the block.
int PhomatPublishPhoto(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name,
                       Tk_PhotoImageBlock& block);
