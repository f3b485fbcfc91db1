#include "tcl/photo_exchange.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr uint64_t kPhotoBytesPerPixel = 4;

}  // namespace

Tk_PhotoHandle PhomatFindPhoto(Tcl_Interp* interp, const char* name) {
    Tk_PhotoHandle photo = nullptr;
    if (Tk_MainWindow(interp) != nullptr) {
        photo = Tk_FindPhoto(interp, name);
    }
    if (photo == nullptr) {
        // Tk_MainWindow leaves "this isn't a Tk application" behind.
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "could not get image[", name, "] information.", nullptr);
    }
    return photo;
}

int PhomatGetPhotoBlock(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name,
                        Tk_PhotoImageBlock& block) {
    Tk_PhotoGetImage(photo, &block);
    const uint64_t bytes = PhomatImageBytes(kPhotoBytesPerPixel, static_cast<uint32_t>(block.width),
                                            static_cast<uint32_t>(block.height));
    if (bytes >= kPhomatMaxImageBytes) {
        Tcl_AppendResult(interp, "image[", name, "] is too large.", nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

std::unique_ptr<Image> PhomatNewImage(Tcl_Interp* interp, PixelFormat format, uint32_t width,
                                      uint32_t height) {
    try {
        return std::make_unique<Image>(format, width, height);
    } catch (const std::bad_alloc&) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        Tcl_AppendResult(interp, "not enough memory for a ", size.c_str(), " image.", nullptr);
        return nullptr;
    }
}

// Tk keeps R, G, B, A in address order and the working image A, R, G, B: on
// a little-endian machine each pixel is one 32-bit word rotated by a byte,
// which the compiler turns into vector shuffles.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordCopies = true;
#else
constexpr bool kWordCopies = false;
#endif

void PhomatPhotoToImage(const Tk_PhotoImageBlock& block, Image& image) {
    const unsigned char* __restrict storage = block.pixelPtr;
    uint8_t* __restrict data = image.Data();
    const uint32_t bytes = image.Bytes();
    if (kWordCopies) {
        for (size_t i = 0, end = bytes & ~3u; i < end; i += 4) {
            uint32_t rgba;
            std::memcpy(&rgba, storage + i, 4);
            const uint32_t argb = rgba << 8 | rgba >> 24;
            std::memcpy(data + i, &argb, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < bytes; i += 4) {
        data[i] = storage[i + 3];
        data[i + 1] = storage[i];
        data[i + 2] = storage[i + 1];
        data[i + 3] = storage[i + 2];
    }
}

void PhomatImageToPhoto(const Image& image, Tk_PhotoImageBlock& block, bool opaque) {
    unsigned char* __restrict storage = block.pixelPtr;
    const uint8_t* __restrict data = image.Data();
    const uint32_t bytes = image.Bytes();
    if (kWordCopies) {
        const uint32_t alpha = opaque ? 0xFF000000u : 0u;
        for (size_t i = 0, end = bytes & ~3u; i < end; i += 4) {
            uint32_t argb;
            std::memcpy(&argb, data + i, 4);
            const uint32_t rgba = (argb >> 8 | argb << 24) | alpha;
            std::memcpy(storage + i, &rgba, 4);
        }
        return;
    }
    for (uint32_t i = 0; i < bytes; i += 4) {
        storage[i] = data[i + 1];
        storage[i + 1] = data[i + 2];
        storage[i + 2] = data[i + 3];
        storage[i + 3] = opaque ? 255 : data[i];
    }
}

int PhomatPublishPhoto(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name,
                       Tk_PhotoImageBlock& block) {
    // The block points at the photo's own storage, so this only makes Tk
    // take note of the new pixels; it fails when Tk cannot get memory.
    if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, block.width, block.height, TK_PHOTO_COMPOSITE_SET) !=
        TCL_OK) {
        return TCL_ERROR;
    }
    const Tk_ImageType* type = nullptr;
    ClientData model = Tk_GetImageMasterData(interp, name, &type);
    if (model != nullptr) {
        // Tk's image model token is the first member of the photo's record.
        Tk_ImageMaster token = *static_cast<Tk_ImageMaster*>(model);
        Tk_ImageChanged(token, 0, 0, block.width, block.height, block.width, block.height);
    }
    return TCL_OK;
}
