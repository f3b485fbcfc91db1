#include "python/show_samples.h"

#include <memory>
#include <utility>

#include "pipeline/image_manipulator.h"
#include "python/photo_target.h"
#include "python/sample_conversion.h"
#include "python/sample_grid.h"
#include "tcl/fit_scale.h"
#include "tcl/photo_exchange.h"

namespace {

// What raw2image's tail takes: the source image, its table, the result's
// format and whether every result pixel is known to be opaque.
struct ShowSource {
    std::unique_ptr<Image> image;
    std::unique_ptr<Lut> lut;
    PixelFormat result = kPixelFormatRGBA;
    bool opaque = true;
};

std::unique_ptr<Lut> WindowLut(int level, int width) {
    auto lut = std::make_unique<Lut>(kPixelFormatI16);
    lut->SetLevel(level);
    lut->SetWidth(width);
    return lut;
}

// The samples as an image of format, borrowed when packed.
std::unique_ptr<Image> ColourImage(const PhomatPySamples& samples, PixelFormat format) {
    const auto width = static_cast<uint32_t>(samples.columns);
    const auto height = static_cast<uint32_t>(samples.rows);
    return std::make_unique<Image>(format, width, height,
                                   static_cast<uint8_t*>(const_cast<void*>(samples.data)));  // read only
}

// The samples as int16 through raw2image's table: borrowed when they lie as
// an I16 image, else converted. No image when the window is not exact or a
// sample is no integer of int16's range.
ShowSource TableSource(const PhomatPySamples& samples, const PhomatPyWindow& window) {
    ShowSource source;
    source.result = kPixelFormatGray;
    if (!window.exact) return source;
    const auto width = static_cast<uint32_t>(samples.columns);
    const auto height = static_cast<uint32_t>(samples.rows);
    if (IsI16Picture(samples)) {
        source.image = std::make_unique<Image>(kPixelFormatI16, width, height,
                                               static_cast<uint8_t*>(const_cast<void*>(samples.data)));
    } else {
        source.image = std::make_unique<Image>(kPixelFormatI16, width, height);
        if (!ConvertToI16(samples, reinterpret_cast<int16_t*>(source.image->Data()), samples.columns)) {
            source.image.reset();
            return source;
        }
    }
    source.lut = WindowLut(window.level32, window.width32);
    return source;
}

// Grays by the formula as int16, through the table that leaves 0 to 255 as
// they are (lower 0, step 1).
ShowSource FormulaSource(const PhomatPySamples& samples, const PhomatPyWindow& window) {
    ShowSource source;
    source.result = kPixelFormatGray;
    source.image = std::make_unique<Image>(kPixelFormatI16, static_cast<uint32_t>(samples.columns),
                                           static_cast<uint32_t>(samples.rows));
    PhomatPyWindow real = window;
    real.exact = 0;
    WindowToI16(samples, real, reinterpret_cast<int16_t*>(source.image->Data()), samples.columns);
    source.lut = WindowLut(127, 255);
    return source;
}

// Grays by the formula straight into a photo of the picture's size:
// raw2image's mapping is then the identity (fit scale 1, the centres on each
// other), so its point samples would copy the grays as they are.
int ShowGraysOneToOne(Tcl_Interp* interp, Tk_PhotoHandle photo, const Tk_PhotoImageBlock& block,
                      const PhomatPySamples& samples, PhomatPyWindow window) {
    window.exact = 0;
    const auto width = static_cast<uint32_t>(samples.columns);
    const auto height = static_cast<uint32_t>(samples.rows);
    Image grays(kPixelFormatGray, width, height);
    WindowToBytes(samples, window, grays.Data(), width);
    PhomatPyTarget target{};
    target.data = grays.Data();
    target.format = kPhomatPyTargetGray;
    target.width = block.width;
    target.height = block.height;
    target.opaque = 1;
    return PhomatPyPutTarget(interp, photo, target);
}

}  // namespace

int PhomatPyShowSamples(Tcl_Interp* interp, const char* name, const PhomatPySamples& samples,
                        const PhomatPyWindow& window) {
    Tk_PhotoHandle photo;
    Tk_PhotoImageBlock block;
    if (const int status = PhomatPyPhotoBlock(interp, name, photo, block); status != kPhomatPyOk) return status;

    ShowSource source;
    if (samples.channels == 1) {
        source = TableSource(samples, window);
        if (!source.image) {
            if (block.width == samples.columns && block.height == samples.rows)
                return ShowGraysOneToOne(interp, photo, block, samples, window);
            source = FormulaSource(samples, window);
        }
    } else {
        const bool rgb = samples.channels == 3;
        source.image = ColourImage(samples, rgb ? kPixelFormatRGB : kPixelFormatRGBA);
        // RGB is stored opaque; RGBA keeps its alpha through the table that
        // passes words as they are.
        source.lut = rgb ? std::make_unique<Lut>(kPixelFormatRGB) : std::make_unique<Lut>();
        source.opaque = rgb;
    }

    auto manipulator = std::make_unique<ImageManipulator>();
    std::unique_ptr<Affine> affine(manipulator->NewAffine());
    affine->SetScale(PhomatFitScale(static_cast<uint32_t>(block.width), static_cast<uint32_t>(block.height),
                                    source.image->Width(), source.image->Height()));
    manipulator->SetAffine(affine.release());
    manipulator->SetLut(source.lut.release());
    if (PhomatRunIntoPhoto(interp, std::move(manipulator), std::move(source.image), photo, name, block, source.result,
                           source.opaque) != TCL_OK) {
        return kPhomatPyTclError;
    }
    return kPhomatPyOk;
}
