#include "pipeline/specialised_run.h"

#include <cstdint>
#include <limits>
#include <typeinfo>
#include <vector>

#include "interpolation/bicubic.h"
#include "pipeline/specialised_kernels.h"

namespace {

// One row segment. The mapped position is the generic loop's expression,
// (m00 * col + m01 * row) + m02, with m01 * row formed once per segment: the
// same value, not a reordering.
template <class Sampler>
struct PortableSegment {
    void Run(const RunFrame& f, uint32_t row, uint32_t left, uint32_t right) const {
        const double r = row;
        const double m01r = f.m01 * r;
        const double m11r = f.m11 * r;
        uint8_t* out = f.destination + (uint64_t{row} * f.destinationWidth + left) * 4;
        for (uint32_t col = left; col < right; ++col, out += 4) {
            const double c = col;
            const double x = (f.m00 * c + m01r) + f.m02;
            const double y = (f.m10 * c + m11r) + f.m12;
            StoreWord(out, Sampler::Sample(f, x, y));
        }
    }
};

template <class Sampler>
void RunRows(const RunFrame& f) {
    ForEachSegment<128, 32>(f, PortableSegment<Sampler>{});
}

// The portable loop of source S and method M. Point sampling without turn
// or shear takes its own loop, in both paths.
template <class S, class M>
void RunPortable(const RunFrame& f) {
    if constexpr (M::kCode == kInterpolationPoint) {
        if (f.m01 == 0.0 && f.m10 == 0.0) return RunUnturnedPoint<S>(f, I16Runs{f.grays, f.grayWords});
    }
    RunRows<typename M::template Sampler<S>>(f);
}

// One row of the loop table: what a run must hold to take the loops of
// source S and method M.
struct LoopEntry {
    int sourceFormat;                      // PixelFormat of the source image
    const std::type_info* sourceAccessor;  // the class NewAccessor gives it
    int method;                            // InterpolationMethod code
    const std::type_info* interpolation;   // the exact class
    RunLoop portable;
    RunLoop vector;  // null: none
};

template <class S, class M, bool kVector>
LoopEntry Entry() {
    RunLoop vector = nullptr;
    if constexpr (kVector && kVectorLoopsBuilt) vector = &RunVector<S, M>;
    return {S::kFormat, &typeid(typename S::Accessor), M::kCode, &typeid(typename M::Class), &RunPortable<S, M>,
            vector};
}

// Keep in step with the explicit instantiations of RunVector at the end of
// specialised_run_avx2.cpp: a row whose third argument is true needs one.
// 16-bit sums keep their sign and saturate in their order, so of the I16
// loops only point sampling has a vector form.
const LoopEntry kLoops[] = {
    Entry<I16Source, PointMethod, true>(),     Entry<I16Source, BilinearMethod, false>(),
    Entry<I16Source, CubicAMethod, false>(),   Entry<I16Source, CubicBMethod, false>(),
    Entry<I16Source, CubicCMethod, false>(),   Entry<RgbSource, PointMethod, true>(),
    Entry<RgbSource, BilinearMethod, true>(),  Entry<RgbSource, CubicAMethod, true>(),
    Entry<RgbSource, CubicBMethod, true>(),    Entry<RgbSource, CubicCMethod, true>(),
    Entry<ArgbSource, PointMethod, true>(),    Entry<ArgbSource, BilinearMethod, true>(),
    Entry<ArgbSource, CubicAMethod, true>(),   Entry<ArgbSource, CubicBMethod, true>(),
    Entry<ArgbSource, CubicCMethod, true>(),   Entry<RgbaSource, PointMethod, true>(),
    Entry<RgbaSource, BilinearMethod, true>(), Entry<RgbaSource, CubicAMethod, true>(),
    Entry<RgbaSource, CubicBMethod, true>(),   Entry<RgbaSource, CubicCMethod, true>(),
};

const LoopEntry* FindLoops(const PixelAccessor& sourceAccessor, const Interpolation& interpolation) {
    const Image* source = sourceAccessor.GetImage();
    if (source == nullptr) return nullptr;
    for (const LoopEntry& entry : kLoops) {
        if (entry.sourceFormat == source->Format() && *entry.sourceAccessor == typeid(sourceAccessor) &&
            entry.method == interpolation.Method() && *entry.interpolation == typeid(interpolation)) {
            return &entry;
        }
    }
    return nullptr;
}

// Every inside position passes the accessor's buffer check exactly when the
// buffer holds width x height pixels; the loops rely on it and on sizes that
// fit signed 32-bit indices.
bool WhollyAddressable(const PixelAccessor& accessor) {
    constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
    return accessor.GetImage() != nullptr &&
           uint64_t{accessor.Count()} == uint64_t{accessor.Width()} * accessor.Height() && accessor.Width() <= kMax &&
           accessor.Height() <= kMax;
}

// True when the palette gives gray level g the opaque gray g, g, g, as
// that of every table of a known format does: the gray loops store the level.
bool GrayPalette(const Lut& lut) {
    for (uint32_t gray = 0; gray < 256; ++gray) {
        if (lut.Palette()[gray] != (0xFF000000u | gray * 0x010101u)) return false;
    }
    return true;
}

}  // namespace

RunPath RunSpecialised(const Matrix3& mapping, const Interpolation& interpolation, const Lut& lut,
                       const PixelAccessor& sourceAccessor, const PixelAccessor& destinationAccessor,
                       Image& destination, RunPath fastest) {
    if (fastest == RunPath::kGeneric) return RunPath::kGeneric;
    const LoopEntry* loops = FindLoops(sourceAccessor, interpolation);
    if (loops == nullptr || interpolation.Accessor() != &sourceAccessor) return RunPath::kGeneric;
    const bool grayDestination = typeid(destinationAccessor) == typeid(PixelAccessorGray);
    if ((typeid(destinationAccessor) != typeid(PixelAccessorRGBA) && !grayDestination) ||
        destinationAccessor.GetImage() != &destination)
        return RunPath::kGeneric;
    if (!WhollyAddressable(sourceAccessor) || !WhollyAddressable(destinationAccessor)) return RunPath::kGeneric;
    // Run in place, the generic loop reads pixels it has already written;
    // the specialised loops visit the pixels in another order.
    if (sourceAccessor.GetImage() == &destination) return RunPath::kGeneric;

    RunFrame frame;
    frame.m00 = mapping[0][0];
    frame.m01 = mapping[0][1];
    frame.m02 = mapping[0][2];
    frame.m10 = mapping[1][0];
    frame.m11 = mapping[1][1];
    frame.m12 = mapping[1][2];
    frame.source = sourceAccessor.GetImage()->Data();
    frame.sourceWidth = sourceAccessor.Width();
    frame.sourceHeight = sourceAccessor.Height();
    frame.destination = destination.Data();
    frame.destinationWidth = destinationAccessor.Width();
    frame.destinationHeight = destinationAccessor.Height();
    // An I16 table covers every sample from base -32768, so its own entries
    // are GrayOf's; any other table is asked sample by sample.
    std::vector<uint8_t> grays;
    uint32_t grayWords[256] = {};
    frame.grays = lut.Table();
    frame.grayWords = grayWords;
    frame.stream = false;
    if (loops->sourceFormat == kPixelFormatI16) {
        if (lut.Format() != kPixelFormatI16) {
            grays.resize(65536);
            for (int32_t v = -32768; v <= 32767; ++v) grays[v + 32768] = lut.GrayOf(static_cast<int16_t>(v));
            frame.grays = grays.data();
        }
        for (int gray = 0; gray < 256; ++gray) grayWords[gray] = GrayWordOf(lut, gray);
    }

    // Point sampling without turn or shear has a loop that beats the vector one.
    const bool unturnedPoint = loops->method == kInterpolationPoint && frame.m01 == 0.0 && frame.m10 == 0.0;
    if (grayDestination) {
        // Gray bytes are what raw2image makes of I16 samples, and have that
        // loop alone; any other run into them takes the generic one.
        if (loops->sourceFormat != kPixelFormatI16 || !unturnedPoint || !GrayPalette(lut)) return RunPath::kGeneric;
        // The vector runs compute the grays from the table's ramp, which only
        // an I16 table has.
        if (fastest == RunPath::kVector && lut.Format() == kPixelFormatI16 && VectorLoopsUsable()) {
            RunUnturnedPoint<I16Source>(frame, I16GrayVectorRuns{{frame.grays}, lut.Ramp()});
            return RunPath::kVector;
        }
        RunUnturnedPoint<I16Source>(frame, I16GrayRuns{frame.grays});
        return RunPath::kPortable;
    }
    if (fastest == RunPath::kVector && loops->vector != nullptr && !unturnedPoint && VectorLoopsUsable()) {
        loops->vector(frame);
        return RunPath::kVector;
    }
    loops->portable(frame);
    return RunPath::kPortable;
}
