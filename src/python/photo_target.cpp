#include "python/photo_target.h"

#include <cstring>

#include "tcl/photo_exchange.h"

Tk_PhotoHandle PhomatPyFindPhoto(Tcl_Interp* interp, const char* name) {
    Tk_PhotoHandle photo = PhomatFindPhoto(interp, name);
    Tcl_ResetResult(interp);  // the caller names the photo in its own words
    return photo;
}

int PhomatPyPhotoBlock(Tcl_Interp* interp, const char* name, Tk_PhotoHandle& photo, Tk_PhotoImageBlock& block) {
    photo = PhomatPyFindPhoto(interp, name);
    if (photo == nullptr) return kPhomatPyNoPhoto;
    return PhomatGetPhotoBlock(interp, photo, name, block) == TCL_OK ? kPhomatPyOk : kPhomatPyTclError;
}

int PhomatPyPutTarget(Tcl_Interp* interp, Tk_PhotoHandle photo, const PhomatPyTarget& target) {
    // Tk copies the block in one pass and tells the photo's users itself. A
    // block whose alpha offset is its red one has no alpha for Tk: every
    // pixel is stored opaque and the whole photo shown, without a scan. A
    // gray block is one byte a pixel, read as red, green and blue alike.
    const bool gray = target.format == kPhomatPyTargetGray;
    Tk_PhotoImageBlock block;
    block.pixelPtr = static_cast<unsigned char*>(target.data);
    block.width = target.width;
    block.height = target.height;
    block.pixelSize = gray ? 1 : 4;
    block.pitch = block.pixelSize * block.width;
    block.offset[0] = 0;
    block.offset[1] = gray ? 0 : 1;
    block.offset[2] = gray ? 0 : 2;
    block.offset[3] = gray || target.opaque ? 0 : 3;
    if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, block.width, block.height, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
        return kPhomatPyTclError;
    return kPhomatPyOk;
}

void PhomatPyCopyPixels(const Tk_PhotoImageBlock& block, uint8_t* out) {
    if (block.width <= 0 || block.height <= 0) return;  // an empty photo has no storage
    const size_t rowBytes = size_t{4} * static_cast<size_t>(block.width);
    const bool rgba = block.pixelSize == 4 && block.offset[0] == 0 && block.offset[1] == 1 && block.offset[2] == 2 &&
                      block.offset[3] == 3;
    if (rgba && static_cast<size_t>(block.pitch) == rowBytes) {
        // Tk 8.6 keeps every photo so: one copy.
        std::memcpy(out, block.pixelPtr, rowBytes * static_cast<size_t>(block.height));
        return;
    }
    for (int row = 0; row < block.height; ++row) {
        const unsigned char* in = block.pixelPtr + static_cast<ptrdiff_t>(row) * block.pitch;
        for (int column = 0; column < block.width; ++column, in += block.pixelSize, out += 4) {
            for (int k = 0; k < 4; ++k) out[k] = in[block.offset[k]];
        }
    }
}
