// libFuzzer target over the pipeline below Tcl: any image sizes and formats,
// any Affine parameters, every method and table, random source bytes. The
// sanitizers catch out-of-bounds access and undefined behaviour; the target
// itself checks that Run writes every destination byte, is deterministic,
// gives the bytes of the generic run (the per-pixel reference of its specialised
// loops) and leaves the source alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/pixel_accessor.h"
#include "pipeline/image_manipulator.h"
#include "pipeline_case.h"

namespace {

[[noreturn]] void Fail(const PipelineCase& c, const char* what, long index) {
    std::fprintf(stderr,
                 "pipeline_fuzz: %s (byte %ld)\n"
                 "  source format %d %ux%u, destination %ux%u, method %d, lut %d level %d width %d\n"
                 "  scale %.17g angle %.17g pan %.17g %.17g mirror %d%d\n",
                 what, index, c.sourceFormat, c.sourceWidth, c.sourceHeight, c.destinationWidth, c.destinationHeight,
                 c.method, static_cast<int>(c.lut), c.level, c.width, c.scale, c.angle, c.xpan, c.ypan, c.hmirror,
                 c.vmirror);
    std::abort();
}

long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

Lut* MakeLut(const ImageManipulator& manipulator, const PipelineCase& c) {
    switch (c.lut) {
    case LutChoice::kDefault: return nullptr;
    case LutChoice::kSourceFormat: return manipulator.NewLut(c.sourceFormat);
    case LutChoice::kI16: return manipulator.NewLut(kPixelFormatI16);
    case LutChoice::kRGB: return manipulator.NewLut(kPixelFormatRGB);
    case LutChoice::kARGB: return manipulator.NewLut(kPixelFormatARGB);
    case LutChoice::kUnknown: return manipulator.NewLut(kPixelFormatNone);
    }
    return nullptr;
}

// Runs the pipeline, on the fastest path allowed, into a fresh destination (Tk's
// RGBA layout, as the commands run it, or the ARGB of the exchange before
// it) that starts as prefill (one byte per destination byte), and returns the
// destination's bytes.
std::vector<uint8_t> RunInto(const PipelineCase& c, Image& source, const std::vector<uint8_t>& prefill, RunPath path,
                             PixelFormat format = kPixelFormatRGBA) {
    Image destination(format, c.destinationWidth, c.destinationHeight);
    if (destination.Bytes() != prefill.size()) Fail(c, "destination byte count", destination.Bytes());
    std::copy(prefill.begin(), prefill.end(), destination.Data());

    ImageManipulator manipulator;
    Affine* affine = manipulator.NewAffine();
    affine->SetScale(c.scale);
    affine->SetAngle(c.angle);
    affine->SetPan(c.xpan, c.ypan);
    affine->SetMirror(c.hmirror, c.vmirror);
    manipulator.SetAffine(affine);
    Interpolation* interpolation = manipulator.NewInterpolation(c.method);
    if (interpolation == nullptr) Fail(c, "no interpolation for a known method", c.method);
    manipulator.Load(interpolation);
    if (Lut* lut = MakeLut(manipulator, c)) {
        lut->SetLevel(c.level);
        lut->SetWidth(c.width);
        manipulator.SetLut(lut);
    }
    manipulator.SetSource(&source);
    manipulator.SetDestination(&destination);
    manipulator.Run(path);
    return std::vector<uint8_t>(destination.Data(), destination.Data() + destination.Bytes());
}

// The run as the exchange before the RGBA view made it: an RGBA photo copied
// into a working ARGB image, the generic run into ARGB, and each result pixel
// turned back into R, G, B, A.
std::vector<uint8_t> OldExchange(const PipelineCase& c, Image& source) {
    std::unique_ptr<Image> converted;
    Image* working = &source;
    if (source.Format() == kPixelFormatRGBA) {
        converted = std::make_unique<Image>(kPixelFormatARGB, source.Width(), source.Height());
        for (uint32_t i = 0; i < source.Bytes(); i += 4) {
            converted->Data()[i] = source.Data()[i + 3];
            std::copy(source.Data() + i, source.Data() + i + 3, converted->Data() + i + 1);
        }
        working = converted.get();
    }
    const std::size_t bytes = std::size_t{c.destinationWidth} * c.destinationHeight * 4;
    std::vector<uint8_t> argb =
        RunInto(c, *working, std::vector<uint8_t>(bytes, 0x5A), RunPath::kGeneric, kPixelFormatARGB);
    std::vector<uint8_t> rgba(bytes);
    for (std::size_t i = 0; i < bytes; i += 4) {
        std::copy(argb.begin() + i + 1, argb.begin() + i + 4, rgba.begin() + i);
        rgba[i + 3] = argb[i];
    }
    return rgba;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const PipelineCase c = DecodePipelineCase(data, size);

    Image source(static_cast<PixelFormat>(c.sourceFormat), c.sourceWidth, c.sourceHeight);
    const uint32_t bpp = Image::BytesPerPixel(c.sourceFormat);
    if (source.Bytes() != c.sourceWidth * c.sourceHeight * bpp) Fail(c, "source byte count", source.Bytes());
    for (uint32_t i = 0; i < source.Bytes(); ++i)
        source.Data()[i] = c.pixels.empty() ? 0 : c.pixels[i % c.pixels.size()];
    const std::vector<uint8_t> sourceBefore(source.Data(), source.Data() + source.Bytes());

    // A byte that a run leaves alone keeps its prefill: two runs from
    // different prefills tell written from unwritten bytes (and catch
    // nondeterminism). The generic run starts from the complement of the
    // first result, so that it too can only match by writing every byte.
    const std::size_t bytes = std::size_t{c.destinationWidth} * c.destinationHeight * 4;
    const std::vector<uint8_t> zeros = RunInto(c, source, std::vector<uint8_t>(bytes, 0x00), RunPath::kVector);
    const std::vector<uint8_t> ones = RunInto(c, source, std::vector<uint8_t>(bytes, 0xFF), RunPath::kPortable);
    std::vector<uint8_t> complement(zeros);
    for (uint8_t& b : complement) b = static_cast<uint8_t>(~b);
    const std::vector<uint8_t> generic = RunInto(c, source, complement, RunPath::kGeneric);

    const std::vector<uint8_t> sourceAfter(source.Data(), source.Data() + source.Bytes());
    if (const long at = FirstDifference(sourceBefore, sourceAfter); at >= 0) Fail(c, "a run changed the source", at);

    // A source with no accessor gives nothing to sample: a run may then leave
    // the destination as it was, but never half written.
    std::unique_ptr<PixelAccessor> accessor(source.NewAccessor());
    if (!accessor && zeros == std::vector<uint8_t>(bytes, 0x00) && ones == std::vector<uint8_t>(bytes, 0xFF) &&
        generic == complement) {
        return 0;
    }
    if (const long at = FirstDifference(zeros, ones); at >= 0) {
        Fail(c,
             accessor ? "a run left a destination byte unwritten, or the vector and portable runs differ"
                      : "destination half written",
             at);
    }
    if (const long at = FirstDifference(zeros, generic); at >= 0)
        Fail(c, "the specialised and the generic run differ", at);
    if (const long at = FirstDifference(zeros, OldExchange(c, source)); at >= 0) {
        Fail(c, "the RGBA exchange and the old ARGB one differ", at);
    }
    // An I16 run into gray bytes (raw2image's result) holds the RGBA
    // result's red bytes, by every path, from either prefill.
    if (accessor && c.sourceFormat == kPixelFormatI16) {
        const std::size_t pixels = bytes / 4;
        std::vector<uint8_t> reds(pixels);
        for (std::size_t i = 0; i < pixels; ++i) reds[i] = zeros[4 * i];
        const RunPath paths[] = {RunPath::kVector, RunPath::kPortable, RunPath::kGeneric};
        for (const RunPath path : paths) {
            for (const uint8_t prefill : {uint8_t{0x00}, uint8_t{0xFF}}) {
                const std::vector<uint8_t> gray =
                    RunInto(c, source, std::vector<uint8_t>(pixels, prefill), path, kPixelFormatGray);
                if (const long at = FirstDifference(reds, gray); at >= 0)
                    Fail(c, "the gray run and the RGBA run's red bytes differ", at);
            }
        }
    }
    return 0;
}
