#include "tcl/photo_exchange.h"

#include <new>
#include <string>

#include "pipeline/image_manipulator.h"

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

int PhomatGetPhotoBlock(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name, Tk_PhotoImageBlock& block) {
    Tk_PhotoGetImage(photo, &block);
    if (!Image::WithinLimit(kPixelFormatRGBA, static_cast<uint32_t>(block.width),
                            static_cast<uint32_t>(block.height))) {
        Tcl_AppendResult(interp, "image[", name, "] is too large.", nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

std::unique_ptr<Image> PhomatNewImage(Tcl_Interp* interp, PixelFormat format, uint32_t width, uint32_t height) {
    try {
        return std::make_unique<Image>(format, width, height);
    } catch (const std::bad_alloc&) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        Tcl_AppendResult(interp, "not enough memory for a ", size.c_str(), " image.", nullptr);
        return nullptr;
    }
}

std::unique_ptr<Image> PhomatPhotoView(const Tk_PhotoImageBlock& block) {
    // Tk 8.6 gives every photo this layout (pixelSize 4, pitch 4 x width,
    // offsets 0, 1, 2, 3); the view relies on it as the pipeline always has.
    return std::make_unique<Image>(kPixelFormatRGBA, static_cast<uint32_t>(block.width),
                                   static_cast<uint32_t>(block.height), block.pixelPtr);
}

namespace {

// True when every alpha byte of an RGBA image is 255. Row by row, so that a
// result with transparent corners is told from an opaque one within its
// first row; within a row the loop has no exit, which lets it run as vectors.
bool AllOpaque(const Image& image) {
    const uint8_t* row = image.Data();
    const size_t rowBytes = size_t{image.Width()} * 4;
    for (uint32_t r = 0; r < image.Height(); ++r, row += rowBytes) {
        uint8_t all = 255;
        for (size_t i = 3; i < rowBytes; i += 4) all &= row[i];
        if (all != 255) return false;
    }
    return true;
}

// Hands Tk the image as the photo's whole contents and tells the photo's
// users. Tk copies the block into its storage in one pass (it is not the
// storage, so Tk makes no copy of its own first). A block whose alpha offset
// equals its red one has no alpha for Tk: Tk then stores 255 everywhere and
// marks the whole photo as shown, which is what scanning all-opaque alpha
// bytes would give, without the scan. A gray image is one byte a pixel,
// read by Tk as red, green and blue alike.
int PutImage(Tcl_Interp* interp, Tk_PhotoHandle photo, const char* name, Image& image, bool opaque) {
    const bool gray = image.Format() == kPixelFormatGray;
    Tk_PhotoImageBlock block;
    block.pixelPtr = image.Data();
    block.width = static_cast<int>(image.Width());
    block.height = static_cast<int>(image.Height());
    block.pixelSize = gray ? 1 : 4;
    block.pitch = block.pixelSize * block.width;
    block.offset[0] = 0;
    block.offset[1] = gray ? 0 : 1;
    block.offset[2] = gray ? 0 : 2;
    block.offset[3] = opaque || gray ? 0 : 3;
    if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, block.width, block.height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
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

}  // namespace

int PhomatRunIntoPhoto(Tcl_Interp* interp, std::unique_ptr<ImageManipulator> manipulator, std::unique_ptr<Image> source,
                       Tk_PhotoHandle photo, const char* name, const Tk_PhotoImageBlock& block,
                       PixelFormat resultFormat, bool opaque) {
    std::unique_ptr<Image> result =
        PhomatNewImage(interp, resultFormat, static_cast<uint32_t>(block.width), static_cast<uint32_t>(block.height));
    if (!result) return TCL_ERROR;
    manipulator->SetSource(source.get());
    manipulator->SetDestination(result.get());
    manipulator->Run();
    // Done with before the put: a source buffer's memory then serves Tk if it
    // needs new pages.
    manipulator.reset();
    source.reset();
    // Tk would scan the alpha of an opaque result twice (for partial alpha,
    // then for the region shown, a rectangle per row): one scan here lets it
    // take the block as opaque, which stores the same pixels.
    if (!opaque && result->Format() == kPixelFormatRGBA) opaque = AllOpaque(*result);
    return PutImage(interp, photo, name, *result, opaque);
}
