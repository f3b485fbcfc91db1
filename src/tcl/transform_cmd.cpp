// ::phomat::transform srcPhoto dstPhoto ?option value ...?
// Resamples one photo into another (or itself) through scale or fit,
// rotation, pan and mirror, with one of five interpolation methods.

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "diag/scope_trace.h"
#include "interpolation/interpolation_method.h"
#include "pipeline/image_manipulator.h"
#include "tcl/fit_scale.h"
#include "tcl/guarded_command.h"
#include "tcl/option_words.h"
#include "tcl/phomat_commands.h"
#include "tcl/photo_exchange.h"

namespace {

enum class Mirror { kNone, kH, kV, kBoth };

// Settings of one call, as the option words leave them.
struct TransformOptions {
    double scale = 1.0;                // -scale as a number
    bool fit = false;                  // -scale fit; stays set once given
    int method = kInterpolationPoint;  // -interpolation
    double angle = 0.0;                // -angle, degrees
    double xpan = 0.0;                 // -xpan, a whole number of source pixels
    double ypan = 0.0;                 // -ypan, a whole number of source pixels
    Mirror mirror = Mirror::kNone;     // -mirror
};

enum class TransformOption { kScale, kInterpolation, kAngle, kXPan, kYPan, kMirror };

// Option names in the order each word is compared with them.
constexpr std::array<std::pair<const char*, TransformOption>, 6> kTransformOptions{{
    {"-scale", TransformOption::kScale},
    {"-interpolation", TransformOption::kInterpolation},
    {"-angle", TransformOption::kAngle},
    {"-xpan", TransformOption::kXPan},
    {"-ypan", TransformOption::kYPan},
    {"-mirror", TransformOption::kMirror},
}};

constexpr std::array<std::pair<const char*, Mirror>, 4> kMirrorWords{{
    {"h", Mirror::kH},
    {"v", Mirror::kV},
    {"hv", Mirror::kBoth},
    {"vh", Mirror::kBoth},
}};

// Parses the words from word 3 on. Returns TCL_ERROR with the message in the
// result for an unknown interpolation name or an option without a value.
int ParseOptions(Tcl_Interp* interp, int argc, const char* argv[], TransformOptions& options) {
    for (int i = 3; i < argc; ++i) {
        const char* word = argv[i];
        const TransformOption* option = PhomatLookupWord(kTransformOptions, word);
        if (option == nullptr) continue;  // no option name: skipped by itself
        if (i + 1 >= argc) {
            Tcl_AppendResult(interp, "value for \"", word, "\" missing", nullptr);
            return TCL_ERROR;
        }
        const char* value = argv[++i];
        switch (*option) {
        case TransformOption::kScale:
            if (std::strcmp(value, "fit") == 0) {
                options.fit = true;
            } else {
                options.scale = PhomatWordToReal(value);
            }
            break;
        case TransformOption::kInterpolation: {
            const InterpolationMethod* method = PhomatLookupWord(kInterpolationNames, value);
            if (method == nullptr) {
                Tcl_AppendResult(interp, "unknown interpolation method. [", value, "]", nullptr);
                return TCL_ERROR;
            }
            options.method = *method;
            break;
        }
        case TransformOption::kAngle: options.angle = PhomatWordToReal(value); break;
        // Pans are whole pixels: read as integers (kept on purpose, doc/design.md).
        case TransformOption::kXPan: options.xpan = PhomatWordToInt(value); break;
        case TransformOption::kYPan: options.ypan = PhomatWordToInt(value); break;
        case TransformOption::kMirror: {
            const Mirror* mirror = PhomatLookupWord(kMirrorWords, value);
            if (mirror != nullptr) options.mirror = *mirror;  // other words are ignored
            break;
        }
        }
    }
    return TCL_OK;
}

int Transform(Tcl_Interp* interp, int argc, const char* argv[]) {
    ScopeTrace trace("PhomatTransformCmd", true);
    if (argc < 3) {
        Tcl_AppendResult(interp, "insufficient parameters.", nullptr);
        return TCL_ERROR;
    }
    const char* sourceName = argv[1];
    const char* destinationName = argv[2];
    Tk_PhotoHandle sourcePhoto = PhomatFindPhoto(interp, sourceName);
    if (sourcePhoto == nullptr) return TCL_ERROR;
    Tk_PhotoHandle destinationPhoto = PhomatFindPhoto(interp, destinationName);
    if (destinationPhoto == nullptr) return TCL_ERROR;

    Tk_PhotoImageBlock sourceBlock;
    Tk_PhotoImageBlock destinationBlock;
    // A source too large for a working image must not enlarge the destination.
    if (PhomatGetPhotoBlock(interp, sourcePhoto, sourceName, sourceBlock) != TCL_OK) return TCL_ERROR;
    Tk_PhotoGetImage(destinationPhoto, &destinationBlock);
    trace.Debug("src(width %d, height %d, pixelPtr %p, pitch %d, pixelSize %d)\n", sourceBlock.width,
                sourceBlock.height, static_cast<void*>(sourceBlock.pixelPtr), sourceBlock.pitch, sourceBlock.pixelSize);
    trace.Debug("des(width %d, height %d, pixelPtr %p, pitch %d, pixelSize %d)\n", destinationBlock.width,
                destinationBlock.height, static_cast<void*>(destinationBlock.pixelPtr), destinationBlock.pitch,
                destinationBlock.pixelSize);

    // Kept on purpose (doc/design.md): an empty destination takes at least
    // the source's size before the options are read, and the enlargement
    // stays when the call fails later.
    if (destinationBlock.width == 0 || destinationBlock.height == 0) {
        trace.Debug("resizing destination image matrix size.\n");
        if (Tk_PhotoExpand(interp, destinationPhoto, sourceBlock.width, sourceBlock.height) != TCL_OK) {
            return TCL_ERROR;
        }
        // Storage may have moved; the source too when it is the same photo.
        Tk_PhotoGetImage(sourcePhoto, &sourceBlock);
    }
    if (PhomatGetPhotoBlock(interp, destinationPhoto, destinationName, destinationBlock) != TCL_OK) {
        return TCL_ERROR;
    }

    TransformOptions options;
    if (ParseOptions(interp, argc, argv, options) != TCL_OK) return TCL_ERROR;

    const auto sourceWidth = static_cast<uint32_t>(sourceBlock.width);
    const auto sourceHeight = static_cast<uint32_t>(sourceBlock.height);
    const auto destinationWidth = static_cast<uint32_t>(destinationBlock.width);
    const auto destinationHeight = static_cast<uint32_t>(destinationBlock.height);
    // Fit wins over any numeric -scale, before or after it.
    const double scale =
        options.fit ? PhomatFitScale(destinationWidth, destinationHeight, sourceWidth, sourceHeight) : options.scale;
    if (scale == 0.0) {
        Tcl_AppendResult(interp, "scale value is 0.", nullptr);
        return TCL_ERROR;
    }

    auto manipulator = std::make_unique<ImageManipulator>();

    std::unique_ptr<Affine> affine(manipulator->NewAffine());
    affine->SetScale(scale);
    affine->SetAngle(options.angle);
    affine->SetPan(options.xpan, options.ypan);
    if (options.mirror != Mirror::kNone) {
        affine->SetMirror(options.mirror != Mirror::kV, options.mirror != Mirror::kH);
    }
    std::unique_ptr<Interpolation> interpolation(manipulator->NewInterpolation(options.method));
    manipulator->SetAffine(affine.release());
    manipulator->Load(interpolation.release());
    // The source is read where Tk keeps it; the result is a buffer of its
    // own, so one photo as both source and destination reads its old pixels.
    return PhomatRunIntoPhoto(interp, std::move(manipulator), PhomatPhotoView(sourceBlock), destinationPhoto,
                              destinationName, destinationBlock, kPixelFormatRGBA, false);
}

}  // namespace

int PhomatTransformCmd(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return PhomatGuardedCommand(interp, "::phomat::transform", [&] { return Transform(interp, argc, argv); });
}
