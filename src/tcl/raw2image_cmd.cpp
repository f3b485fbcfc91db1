// ::phomat::raw2image photoName ?option value ...?
// Shows a headerless raw file of I16 or RGB samples in a photo: windowed,
// scaled to fit, centred and opaque.

#include <array>
#include <memory>
#include <utility>

#include "diag/scope_trace.h"
#include "io/raw_file.h"
#include "pipeline/image_manipulator.h"
#include "tcl/fit_scale.h"
#include "tcl/guarded_command.h"
#include "tcl/option_words.h"
#include "tcl/phomat_commands.h"
#include "tcl/photo_exchange.h"

namespace {

// Settings of one call, as the option words leave them.
struct Raw2ImageOptions {
    const char* file = nullptr;             // -file, taken unchanged
    int width = 0;                          // -width, 0 when not given
    int height = 0;                         // -height, 0 when not given
    PixelFormat format = kPixelFormatNone;  // -pformat
    int level = 0;                          // -wl
    int windowWidth = 1;                    // -ww, raised to 1 after parsing
};

enum class Raw2ImageOption { kFile, kWidth, kHeight, kFormat, kLevel, kWindowWidth };

// Option names in the order each word is compared with them.
constexpr std::array<std::pair<const char*, Raw2ImageOption>, 6> kRaw2ImageOptions{{
    {"-file", Raw2ImageOption::kFile},
    {"-width", Raw2ImageOption::kWidth},
    {"-height", Raw2ImageOption::kHeight},
    {"-pformat", Raw2ImageOption::kFormat},
    {"-wl", Raw2ImageOption::kLevel},
    {"-ww", Raw2ImageOption::kWindowWidth},
}};

constexpr std::array<std::pair<const char*, PixelFormat>, 2> kFormatWords{{
    {"i16", kPixelFormatI16},
    {"rgb", kPixelFormatRGB},
}};

// Parses the words from word 2 on. Returns TCL_ERROR with the message in the
// result for an unknown format or an option other than -file without a value.
int ParseOptions(Tcl_Interp* interp, int argc, const char* argv[], Raw2ImageOptions& options) {
    for (int i = 2; i < argc; ++i) {
        const char* word = argv[i];
        const Raw2ImageOption* option = PhomatLookupWord(kRaw2ImageOptions, word);
        if (option == nullptr) continue;  // no option name: skipped by itself
        // A trailing -file takes Tcl's null after the last word, which counts
        // as no file (kept on purpose, see doc/design.md); any other option
        // needs a value word.
        if (i + 1 >= argc && *option != Raw2ImageOption::kFile) {
            Tcl_AppendResult(interp, "value for \"", word, "\" missing", nullptr);
            return TCL_ERROR;
        }
        const char* value = argv[++i];
        switch (*option) {
        case Raw2ImageOption::kFile: options.file = value; break;
        case Raw2ImageOption::kWidth: options.width = PhomatWordToInt(value); break;
        case Raw2ImageOption::kHeight: options.height = PhomatWordToInt(value); break;
        case Raw2ImageOption::kLevel: options.level = PhomatWordToInt(value); break;
        case Raw2ImageOption::kWindowWidth: options.windowWidth = PhomatWordToInt(value); break;
        case Raw2ImageOption::kFormat: {
            const PixelFormat* format = PhomatLookupWord(kFormatWords, value);
            if (format == nullptr) {
                Tcl_AppendResult(interp, "unknown pixel format [", value, "].", nullptr);
                return TCL_ERROR;
            }
            options.format = *format;
            break;
        }
        }
    }
    return TCL_OK;
}

// The checks after parsing, in the order a caller meets them.
int CheckOptions(Tcl_Interp* interp, const Raw2ImageOptions& options) {
    const char* message = nullptr;
    if (options.file == nullptr) {
        message = "file is not specified.";
    } else if (options.width == 0 || options.height == 0) {
        message = "image matrix size is not specified.";
    } else if (options.width < 0 || options.height < 0) {
        message = "image matrix size is negative.";
    } else if (options.format == kPixelFormatNone) {
        message = "pixel format is not specified.";
    } else if (!Image::WithinLimit(options.format, static_cast<uint32_t>(options.width),
                                   static_cast<uint32_t>(options.height))) {
        message = "image matrix size is too large.";
    }
    if (message == nullptr) return TCL_OK;
    Tcl_AppendResult(interp, message, nullptr);
    return TCL_ERROR;
}

// Fills the source image from the file, or leaves the open/read message. The
// name reaches the system as Tcl's own open hands it over (path translation,
// the system encoding), so that the file Tcl names is the file read; the
// messages quote it as the caller wrote it.
int ReadSource(Tcl_Interp* interp, const char* file, Image& source) {
    Tcl_Obj* path = Tcl_NewStringObj(file, -1);
    Tcl_IncrRefCount(path);
    const char* systemName = static_cast<const char*>(Tcl_FSGetNativePath(path));
    const RawFileRead read = ReadRawFile(systemName, source.Data(), source.Bytes());
    Tcl_DecrRefCount(path);
    switch (read) {
    case RawFileRead::kRead: return TCL_OK;
    case RawFileRead::kCannotOpen: Tcl_AppendResult(interp, "couldn't open ", file, ".", nullptr); break;
    case RawFileRead::kCannotRead: Tcl_AppendResult(interp, "couldn't read ", file, ".", nullptr); break;
    }
    return TCL_ERROR;
}

int Raw2Image(Tcl_Interp* interp, int argc, const char* argv[]) {
    ScopeTrace trace("PhomatRaw2ImageCmd", true);
    if (argc < 2) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], " photoName ?option value ...?\"", nullptr);
        return TCL_ERROR;
    }
    const char* photoName = argv[1];
    Tk_PhotoHandle photo = PhomatFindPhoto(interp, photoName);
    if (photo == nullptr) return TCL_ERROR;
    Tk_PhotoImageBlock block;
    if (PhomatGetPhotoBlock(interp, photo, photoName, block) != TCL_OK) return TCL_ERROR;
    trace.Debug("Tk_PhotoImageBlock(width %d, height %d, pixelPtr %p, pitch %d, pixelSize %d\n", block.width,
                block.height, static_cast<void*>(block.pixelPtr), block.pitch, block.pixelSize);

    Raw2ImageOptions options;
    if (ParseOptions(interp, argc, argv, options) != TCL_OK) return TCL_ERROR;
    if (CheckOptions(interp, options) != TCL_OK) return TCL_ERROR;

    const auto width = static_cast<uint32_t>(options.width);
    const auto height = static_cast<uint32_t>(options.height);
    std::unique_ptr<Image> source = PhomatNewImage(interp, options.format, width, height);
    if (!source) return TCL_ERROR;
    if (ReadSource(interp, options.file, *source) != TCL_OK) return TCL_ERROR;

    auto manipulator = std::make_unique<ImageManipulator>();
    std::unique_ptr<Affine> affine(manipulator->NewAffine());
    affine->SetScale(
        PhomatFitScale(static_cast<uint32_t>(block.width), static_cast<uint32_t>(block.height), width, height));
    manipulator->SetAffine(affine.release());
    std::unique_ptr<Lut> lut(manipulator->NewLut(options.format));
    lut->SetLevel(options.level);
    lut->SetWidth(options.windowWidth < 1 ? 1 : options.windowWidth);
    manipulator->SetLut(lut.release());
    // Point samples of I16 through the table, and of RGB, are all opaque
    // once stored: Tk gets a block without alpha. I16 samples become grays.
    const PixelFormat result = options.format == kPixelFormatI16 ? kPixelFormatGray : kPixelFormatRGBA;
    if (PhomatRunIntoPhoto(interp, std::move(manipulator), std::move(source), photo, photoName, block, result, true) !=
        TCL_OK) {
        return TCL_ERROR;
    }
    trace.Debug("Tk_PhotoImageBlock(width %d, height %d, pixelPtr %p, pitch %d, pixelSize %d, offset %d,%d,%d,%d)\n",
                block.width, block.height, static_cast<void*>(block.pixelPtr), block.pitch, block.pixelSize,
                block.offset[0], block.offset[1], block.offset[2], block.offset[3]);
    return TCL_OK;
}

}  // namespace

int PhomatRaw2ImageCmd(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
    return PhomatGuardedCommand(interp, "::phomat::raw2image", [&] { return Raw2Image(interp, argc, argv); });
}
