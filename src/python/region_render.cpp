/*
 * Draws one rectangle of a larger target picture. PhomatPyRenderRegion checks the ranges, shifts
 * the mapping to the rectangle's corner and fills an image called drawn, either by resampling the
 * source through the core's loops (RunCore) or by windowing int16 values that were resampled
 * beforehand (WindowResampled). Pixels outside the picture are then overwritten, and a rectangle
 * smaller than the target is copied in row by row at the end. When the rectangle is the whole
 * target, drawn lies on the target's own memory and that copy falls away.
 */
#include "python/region_render.h"

#include <cstring>
#include <memory>
#include <string>

#include "geometry/matrix3.h"
#include "image/image.h"
#include "image/pixel_accessor.h"
#include "image/pixel_layout.h"
#include "lut/lut.h"
#include "pipeline/image_manipulator.h"
#include "pipeline/specialised_run.h"
#include "python/outside_picture.h"
#include "python/sample_conversion.h"

namespace {

// Any other code gives kPixelFormatNone, on which SourceInRange refuses the source; already
// resampled sources are checked before this is called.
PixelFormat SourceFormat(int32_t format) {
    switch (format) {
    case kPhomatPySourceI16: return kPixelFormatI16;
    case kPhomatPySourceRgb: return kPixelFormatRGB;
    case kPhomatPySourceRgba: return kPixelFormatRGBA;
    default: return kPixelFormatNone;
    }
}

// The table the loops pass samples through: the window for I16, opaque for
// RGB, the words themselves (alpha kept) for RGBA.
std::unique_ptr<Lut> SourceLut(const PhomatPySource& source) {
    switch (source.format) {
    case kPhomatPySourceI16: {
        auto lut = std::make_unique<Lut>(kPixelFormatI16);
        lut->SetLevel(source.window.level32);
        lut->SetWidth(source.window.width32);
        return lut;
    }
    case kPhomatPySourceRgb: return std::make_unique<Lut>(kPixelFormatRGB);
    default: return std::make_unique<Lut>();
    }
}

// The core's loop for the source, method and target, into drawn.
int RunCore(const PhomatPySource& source, const PhomatPyMapping& mapping, const Matrix3& m, Image& drawn,
            std::string& message) {
    Image picture(SourceFormat(source.format), source.width, source.height,
                  static_cast<uint8_t*>(const_cast<void*>(source.data)));  // read only
    std::unique_ptr<Interpolation> interpolation(ImageManipulator().NewInterpolation(mapping.method));
    if (!interpolation) {
        message = "phomat: unknown interpolation code " + std::to_string(mapping.method);
        return kPhomatPyInternal;
    }
    std::unique_ptr<Lut> lut = SourceLut(source);
    std::unique_ptr<PixelAccessor> reader(picture.NewAccessor());
    std::unique_ptr<PixelAccessor> writer(drawn.NewAccessor());
    // The interpolation gets a plain pointer and reader keeps the ownership, so reader has to live
    // until the run is over.
    interpolation->SetAccessor(reader.get());
    lut->Load();
    if (RunSpecialised(m, *interpolation, *lut, *reader, *writer, drawn, RunPath::kVector) == RunPath::kGeneric) {
        // Every combination the package asks for has a loop; the generic
        // one would take seconds where these take milliseconds.
        message = "phomat: no resampling loop for this source, method and target";
        return kPhomatPyInternal;
    }
    return kPhomatPyOk;
}

// Resampled values of the region through the window into drawn (gray).
void WindowResampled(const PhomatPySource& source, const PhomatPyMapping& mapping, Image& drawn) {
    // The samples begin at the region's corner within the full grid, with strides in bytes: for a
    // source 100 wide, rows lie 200 bytes apart and a region at (10, 5) starts at value 510. No
    // matrix is needed, as the values already lie at their target positions.
    PhomatPySamples samples{};
    samples.data = static_cast<const int16_t*>(source.data) + int64_t{mapping.y0} * source.width + mapping.x0;
    samples.rows = drawn.Height();
    samples.columns = drawn.Width();
    samples.rowStride = int64_t{2} * source.width;
    samples.columnStride = 2;
    samples.type = kPhomatPyInt16;
    samples.channels = 1;
    WindowToBytes(samples, source.window, drawn.Data(), drawn.Width());
}

// Resampled values lie on the target's grid, so their size must be the target's; a source still to
// be mapped must have the picture size the mapping was made for.
bool SourceInRange(const PhomatPySource& source, const PhomatPyMapping& mapping, const PhomatPyTarget& target) {
    if (source.format == kPhomatPySourceResampled) {
        return target.format == kPhomatPyTargetGray && source.width == target.width && source.height == target.height &&
               (source.window.exact == 0 || source.window.width32 >= 1);
    }
    const PixelFormat format = SourceFormat(source.format);
    return format != kPixelFormatNone && source.width >= 1 && source.height >= 1 &&
           Image::WithinLimit(format, source.width, source.height) && source.width == mapping.pictureWidth &&
           source.height == mapping.pictureHeight;
}

}  // namespace

Matrix3 PhomatPyRegionMatrix(const PhomatPyMapping& mapping) {
    Matrix3 m{};
    MatrixIdentity(m);
    for (int axis = 0; axis < 2; ++axis) {
        const double* row = mapping.m + 3 * axis;
        m[axis][0] = row[0];
        m[axis][1] = row[1];
        // The corner's own mapped offset moves into the constant term: with the row (0.5, 0, 10)
        // and x0 = 4 it becomes 12, so region pixel 0 maps to 12, just where target pixel 4 does.
        m[axis][2] = (row[0] * mapping.x0 + row[1] * mapping.y0) + row[2];
    }
    return m;
}

int PhomatPyRenderRegion(const PhomatPySource& source, const PhomatPyMapping& mapping, const PhomatPyTarget& target,
                         std::string& message) {
    const PixelFormat targetFormat = target.format == kPhomatPyTargetGray ? kPixelFormatGray : kPixelFormatRGBA;
    const int32_t width = mapping.x1 - mapping.x0;
    const int32_t height = mapping.y1 - mapping.y0;
    if (!SourceInRange(source, mapping, target) || mapping.x0 < 0 || mapping.y0 < 0 || width < 0 || height < 0 ||
        mapping.x1 > target.width || mapping.y1 > target.height || mapping.pictureWidth < 1 ||
        mapping.pictureHeight < 1 || !Image::WithinLimit(targetFormat, target.width, target.height)) {
        message = "phomat: a source, target or region out of range";
        return kPhomatPyInternal;
    }
    // An empty region is a success that leaves the target untouched, settled before an image
    // without pixels would be made.
    if (width == 0 || height == 0) return kPhomatPyOk;

    const Matrix3 m = PhomatPyRegionMatrix(mapping);
    // The range test above has kept the region inside the target, so equal sizes also mean that x0
    // and y0 are 0.
    const bool whole = width == target.width && height == target.height;
    std::unique_ptr<Image> drawn;
    if (whole) {
        drawn = std::make_unique<Image>(targetFormat, target.width, target.height, static_cast<uint8_t*>(target.data));
    } else {
        drawn = std::make_unique<Image>(targetFormat, width, height);
    }
    if (source.format == kPhomatPySourceResampled) {
        WindowResampled(source, mapping, *drawn);
    } else {
        const int status = RunCore(source, mapping, m, *drawn, message);
        if (status != kPhomatPyOk) return status;
    }
    ClearOutsidePicture(*drawn, m, mapping.pictureWidth, mapping.pictureHeight, target.outside);

    if (!whole) {
        const size_t bytes = Image::BytesPerPixel(targetFormat);
        const size_t rowBytes = bytes * static_cast<size_t>(width);
        auto* out = static_cast<uint8_t*>(target.data);
        for (int32_t row = 0; row < height; ++row) {
            // Counted in target pixels first, then in bytes: for x0 = 10, y0 = 5 and a target 100
            // wide, row 2 of the region starts at pixel 710.
            const size_t at = (static_cast<size_t>(mapping.y0 + row) * target.width + mapping.x0) * bytes;
            std::memcpy(out + at, drawn->Data() + row * rowBytes, rowBytes);
        }
    }
    return kPhomatPyOk;
}
