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

// Point sampling when the mapping neither turns nor shears (m01 and m10 are
// zero, of either sign). Then m01 * row is a zero for every row, and adding
// a zero changes a sum at most in the sign of a zero result, which the
// truncation of x + 0.5 cannot see: the source column of a destination column
// is the same in every row, and the source row the same in every column. So
// columns are mapped once per run, rows once per row, and a destination row
// whose source row equals the previous one's is a copy of it. Where the
// inside columns are consecutive source columns (scale 1), a row is read
// as a run of pixels, an RGBA one copied whole.
template <class S>
void RunUnturnedPoint(const RunFrame& f) {
    const uint32_t width = f.destinationWidth;
    const uint32_t height = f.destinationHeight;
    std::vector<int32_t> columns(width);  // source column, or -1 outside
    const double m01r = f.m01 * 0.0;
    for (uint32_t col = 0; col < width; ++col) {
        const double c = col;
        const int32_t source = TruncateToIndex(((f.m00 * c + m01r) + f.m02) + 0.5);
        columns[col] = source >= 0 && source < f.sourceWidth ? source : -1;
    }
    // Destination columns first .. last - 1 read source columns columns[first]
    // onward, one by one, and every other column lies outside.
    uint32_t first = 0;
    while (first < width && columns[first] < 0) ++first;
    uint32_t last = first;
    while (last < width && columns[last] == columns[first] + static_cast<int32_t>(last - first)) ++last;
    bool consecutive = true;
    for (uint32_t col = last; col < width && consecutive; ++col) consecutive = columns[col] < 0;
    uint32_t outside = kOutsideWord;  // the word of the accessor's default pixel
    if constexpr (!S::kColour) outside = WordOfValue(f, kOutsideValue);
    const size_t rowBytes = size_t{width} * 4;
    int32_t previous = 0;
    const double m10c = f.m10 * 0.0;
    for (uint32_t row = 0; row < height; ++row) {
        const double r = row;
        const int32_t source = TruncateToIndex(((m10c + f.m11 * r) + f.m12) + 0.5);
        uint8_t* out = f.destination + uint64_t{row} * rowBytes;
        if (row > 0 && source == previous) {
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        previous = source;
        if (source < 0 || source >= f.sourceHeight) {
            for (uint32_t col = 0; col < width; ++col) StoreWord(out + 4 * col, outside);
            continue;
        }
        const uint8_t* in = SourceAt<S>(f, 0, source);
        if (consecutive && first < last) {
            for (uint32_t col = 0; col < first; ++col) StoreWord(out + 4 * col, outside);
            const uint8_t* run = in + int64_t{columns[first]} * S::kBytes;
            if constexpr (S::kWordLoad) {
                std::memcpy(out + 4 * size_t{first}, run, 4 * size_t{last - first});
            } else {
                for (uint32_t col = first; col < last; ++col, run += S::kBytes) {
                    if constexpr (S::kColour) {
                        StoreWord(out + 4 * col, S::Word(run));
                    } else {
                        StoreWord(out + 4 * col, WordOfValue(f, I16Source::Value(run)));
                    }
                }
            }
            for (uint32_t col = last; col < width; ++col) StoreWord(out + 4 * col, outside);
            continue;
        }
        for (uint32_t col = 0; col < width; ++col) {
            const int32_t at = columns[col];
            uint32_t word = outside;
            if (at >= 0) {
                if constexpr (S::kColour) {
                    word = S::Word(in + int64_t{at} * S::kBytes);
                } else {
                    word = WordOfValue(f, I16Source::Value(in + int64_t{at} * 2));
                }
            }
            StoreWord(out + 4 * col, word);
        }
    }
}

// The portable loop of source S and method M. Point sampling without turn
// or shear takes its own loop, in both paths.
template <class S, class M>
void RunPortable(const RunFrame& f) {
    if constexpr (M::kCode == kInterpolationPoint) {
        if (f.m01 == 0.0 && f.m10 == 0.0) return RunUnturnedPoint<S>(f);
    }
    RunRows<typename M::template Sampler<S>>(f);
}

// One row of the loop table: what a run must hold to take the loops of
// source S and method M.
struct LoopEntry {
    int sourceFormat;                              // PixelFormat of the source image
    const std::type_info* sourceAccessor;          // the class NewAccessor gives it
    int method;                                    // InterpolationMethod code
    const std::type_info* interpolation;           // the exact class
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
    return accessor.GetImage() != nullptr && uint64_t{accessor.Count()} == uint64_t{accessor.Width()} * accessor.Height() &&
           accessor.Width() <= kMax && accessor.Height() <= kMax;
}

}  // namespace

RunPath RunSpecialised(const Matrix3& mapping, const Interpolation& interpolation, const Lut& lut,
                       const PixelAccessor& sourceAccessor, const PixelAccessor& destinationAccessor,
                       Image& destination, RunPath fastest) {
    if (fastest == RunPath::kGeneric) return RunPath::kGeneric;
    const LoopEntry* loops = FindLoops(sourceAccessor, interpolation);
    if (loops == nullptr || interpolation.Accessor() != &sourceAccessor) return RunPath::kGeneric;
    if (typeid(destinationAccessor) != typeid(PixelAccessorRGBA) || destinationAccessor.GetImage() != &destination)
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
    if (fastest == RunPath::kVector && loops->vector != nullptr && !unturnedPoint && VectorLoopsUsable()) {
        loops->vector(frame);
        return RunPath::kVector;
    }
    loops->portable(frame);
    return RunPath::kPortable;
}
