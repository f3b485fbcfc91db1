#pragma once

// Internal to the pipeline: the per-pixel work of ImageManipulator::Run with
// every call resolved at compile time, for the fast loops of specialised_run
// and specialised_run_avx2. Each kernel gives the bytes that the generic path
// (Interpolation::Get, Lut::Lookup, PixelAccessorARGB::Set) would store, bit
// for bit: the same IEEE operations in the same order, the same clamps and
// truncations; the only shortcuts are those that provably change no result.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/pixel.h"
#include "image/pixel_accessor.h"
#include "image/pixel_layout.h"
#include "interpolation/bicubic.h"
#include "interpolation/interpolation.h"
#include "lut/lut.h"
#include "pipeline/run_path.h"

// What the loops need of one run, taken from the parts once before the loop.
struct RunFrame {
    // Rows 0 and 1 of the destination-to-source matrix.
    double m00, m01, m02;
    double m10, m11, m12;
    const uint8_t* source;  // source buffer, width x height pixels without gaps
    int64_t sourceWidth;    // at most INT32_MAX
    int64_t sourceHeight;   // at most INT32_MAX
    uint8_t* destination;   // RGBA words (gray bytes for I16), width x height pixels without gaps
    uint32_t destinationWidth;
    uint32_t destinationHeight;
    // I16 sources: the gray level of sample v is grays[v + 32768] (the run's
    // Lut::GrayOf), its destination word grayWords[gray] (Lut::Lookup).
    const uint8_t* grays;
    const uint32_t* grayWords;
    bool stream;  // vector loops only: store the destination around the caches
};

// The destination word that Lut::Lookup and the ARGB store give a sample.
inline uint32_t WordOfValue(const RunFrame& f, int16_t value) { return f.grayWords[f.grays[int32_t{value} + 32768]]; }

// Destination pixels are words of pixel_layout.h, stored in Tk's layout.

// The word Lut::Lookup gives for an I16 sample: alpha 255 and the palette's
// colour for the sample's gray level.
inline uint32_t GrayWordOf(const Lut& lut, int gray) {
    const uint32_t c = lut.Palette()[gray];
    return PackWord(255, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Pixel::ScaledChannel for a finite factor, without branches: the clamp to
// 0..255 before truncation toward zero. Every weight of the colour kernels
// is finite: it comes from the fractions of a position inside the source.
inline unsigned ChannelTimes(unsigned channel, double factor) {
    const double p = channel * factor;
    return static_cast<unsigned>(std::min(std::max(p, 0.0), 255.0));
}

// Sources: a layout of pixel_layout.h with the accessor class whose reads
// the loops reproduce. Colour ones read as the word of the pixel that their
// accessor returns (RGB with alpha 255), kOutsideWord outside; I16 ones as
// the sample, kOutsideValue outside.
struct RgbaSource : RgbaLayout {
    using Accessor = PixelAccessorRGBA;
};
struct ArgbSource : ArgbLayout {
    using Accessor = PixelAccessorARGB;
};
struct RgbSource : RgbLayout {
    using Accessor = PixelAccessorRGB;
};
struct I16Source : I16Layout {
    using Accessor = PixelAccessorI16;
};

// True when every (col + i, row + j), i and j from lo to hi, lies inside.
inline bool SourceContains(const RunFrame& f, int32_t col, int32_t row, int lo, int hi) {
    return int64_t{col} + lo >= 0 && int64_t{col} + hi < f.sourceWidth && int64_t{row} + lo >= 0 &&
           int64_t{row} + hi < f.sourceHeight;
}

template <class S>
const uint8_t* SourceAt(const RunFrame& f, int32_t col, int32_t row) {
    return f.source + (int64_t{row} * f.sourceWidth + col) * S::kBytes;
}

// Point sample: truncation of (x + 0.5), the accessor's default outside.
template <class S>
uint32_t PointWord(const RunFrame& f, double x, double y) {
    const int32_t col = TruncateToIndex(x + 0.5);
    const int32_t row = TruncateToIndex(y + 0.5);
    return SourceContains(f, col, row, 0, 0) ? S::Word(SourceAt<S>(f, col, row)) : kOutsideWord;
}

inline int16_t PointValue(const RunFrame& f, double x, double y) {
    const int32_t col = TruncateToIndex(x + 0.5);
    const int32_t row = TruncateToIndex(y + 0.5);
    return SourceContains(f, col, row, 0, 0) ? I16Source::Value(SourceAt<I16Source>(f, col, row)) : kOutsideValue;
}

// Bilinear, colour: every term is at least 0, so the saturating sum
// ((T11 + T01) + T00) + T10 is the plain sum capped at 255; alpha is P11's.
template <class S>
uint32_t BilinearWord(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, 0, 1)) return PointWord<S>(f, x, y);
    const uint32_t p00 = S::Word(SourceAt<S>(f, x0, y0));
    const uint32_t p10 = S::Word(SourceAt<S>(f, x0 + 1, y0));
    const uint32_t p01 = S::Word(SourceAt<S>(f, x0, y0 + 1));
    const uint32_t p11 = S::Word(SourceAt<S>(f, x0 + 1, y0 + 1));
    const double fx = x - x0;
    const double gx = 1 - fx;
    const double fy = y - y0;
    const double gy = 1 - fy;
    const double w10 = fx * gy;
    const double w00 = gx * gy;
    const double w01 = gx * fy;
    const double w11 = fx * fy;
    uint32_t channel[4];
    channel[0] = WordChannel(p11, 0);
    for (int k = 1; k < 4; ++k) {
        const unsigned sum = ChannelTimes(WordChannel(p11, k), w11) + ChannelTimes(WordChannel(p01, k), w01) +
                             ChannelTimes(WordChannel(p00, k), w00) + ChannelTimes(WordChannel(p10, k), w10);
        channel[k] = sum > 255u ? 255u : sum;
    }
    return PackWord(channel[0], channel[1], channel[2], channel[3]);
}

// Bilinear, I16: terms keep their sign, so the sums saturate in their order.
inline int16_t BilinearValue(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, 0, 1)) return PointValue(f, x, y);
    const int16_t p00 = I16Source::Value(SourceAt<I16Source>(f, x0, y0));
    const int16_t p10 = I16Source::Value(SourceAt<I16Source>(f, x0 + 1, y0));
    const int16_t p01 = I16Source::Value(SourceAt<I16Source>(f, x0, y0 + 1));
    const int16_t p11 = I16Source::Value(SourceAt<I16Source>(f, x0 + 1, y0 + 1));
    const double fx = x - x0;
    const double gx = 1 - fx;
    const double fy = y - y0;
    const double gy = 1 - fy;
    const int16_t t10 = Pixel::ScaledValue(p10, fx * gy);
    const int16_t t00 = Pixel::ScaledValue(p00, gx * gy);
    const int16_t t01 = Pixel::ScaledValue(p01, gx * fy);
    const int16_t t11 = Pixel::ScaledValue(p11, fx * fy);
    return Pixel::SaturatingSum(Pixel::SaturatingSum(Pixel::SaturatingSum(t11, t01), t00), t10);
}

// The eight weights of a cubic sample, from its two fractions.
template <class K>
void CubicWeights(double fx, double fy, double wx[4], double wy[4]) {
    const double d[4] = {fx + 1, fx, 1 - fx, (1 - fx) + 1};
    const double e[4] = {fy + 1, fy, 1 - fy, (1 - fy) + 1};
    for (int k = 0; k < 4; ++k) {
        wx[k] = K::Kernel(d[k]);
        wy[k] = K::Kernel(e[k]);
    }
}

// Bicubic, colour, from weights already formed. A scaling by a weight that
// is not positive gives 0, and so does the whole term; every term is at least
// 0, so the sixteen saturating accumulations are the plain sum capped at 255.
// Alpha ends at 255.
template <class S>
uint32_t CubicWordWeighted(const RunFrame& f, int32_t x0, int32_t y0, const double wx[4], const double wy[4]) {
    unsigned sum[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        if (!(wy[j] > 0)) continue;
        const uint8_t* p = SourceAt<S>(f, x0 - 1, y0 - 1 + j);
        for (int i = 0; i < 4; ++i, p += S::kBytes) {
            if (!(wx[i] > 0)) continue;
            const uint32_t word = S::Word(p);
            for (int k = 1; k < 4; ++k) sum[k] += ChannelTimes(ChannelTimes(WordChannel(word, k), wx[i]), wy[j]);
        }
    }
    for (int k = 1; k < 4; ++k) sum[k] = sum[k] > 255u ? 255u : sum[k];
    return PackWord(255, sum[1], sum[2], sum[3]);
}

template <class S, class K>
uint32_t CubicWord(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, kCubicFirst, kCubicLast)) return PointWord<S>(f, x, y);
    double wx[4];
    double wy[4];
    CubicWeights<K>(x - x0, y - y0, wx, wy);
    return CubicWordWeighted<S>(f, x0, y0, wx, wy);
}

// Bicubic, I16: every term in its order, each accumulation saturating.
template <class K>
int16_t CubicValue(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, kCubicFirst, kCubicLast)) return PointValue(f, x, y);
    double wx[4];
    double wy[4];
    CubicWeights<K>(x - x0, y - y0, wx, wy);
    int16_t sum = 0;
    for (int j = 0; j < 4; ++j) {
        const uint8_t* p = SourceAt<I16Source>(f, x0 - 1, y0 - 1 + j);
        for (int i = 0; i < 4; ++i, p += I16Source::kBytes) {
            const int16_t once = Pixel::ScaledValue(I16Source::Value(p), wx[i]);
            sum = Pixel::SaturatingSum(sum, Pixel::ScaledValue(once, wy[j]));
        }
    }
    return sum;
}

// The destination word of a sample position, per source kind and method.
// Samplers are stateless; the loops call Sample with the mapped position.
template <class S>
struct PointSampler {
    static uint32_t Sample(const RunFrame& f, double x, double y) {
        if constexpr (S::kColour) {
            return PointWord<S>(f, x, y);
        } else {
            return WordOfValue(f, PointValue(f, x, y));
        }
    }
};

template <class S>
struct BilinearSampler {
    static uint32_t Sample(const RunFrame& f, double x, double y) {
        if constexpr (S::kColour) {
            return BilinearWord<S>(f, x, y);
        } else {
            return WordOfValue(f, BilinearValue(f, x, y));
        }
    }
};

template <class S, class K>
struct CubicSampler {
    static uint32_t Sample(const RunFrame& f, double x, double y) {
        if constexpr (S::kColour) {
            return CubicWord<S, K>(f, x, y);
        } else {
            return WordOfValue(f, CubicValue<K>(f, x, y));
        }
    }
};

struct NoTileSetup {
    void operator()(const RunFrame&, uint32_t, uint32_t, uint32_t, uint32_t) const {}
};

// The walk of every loop: visits the destination in tiles of kTileWidth x
// kTileHeight, calls setup(f, left, right, top, bottom) at the start of each
// tile, then segment.Run(f, row, left, right) for each of its rows, filling
// columns left .. right - 1. Each pixel's word depends on its position alone
// and the source is another buffer (the caller makes sure), so the order
// changes no byte; tiles keep the source pixels of a rotation within the
// caches and the TLB, which rows of a large image do not.
template <uint32_t kTileWidth, uint32_t kTileHeight, class Segment, class TileSetup = NoTileSetup>
void ForEachSegment(const RunFrame& f, const Segment& segment, const TileSetup& setup = {}) {
    const uint32_t width = f.destinationWidth;
    const uint32_t height = f.destinationHeight;
    for (uint32_t top = 0; top < height; top += std::min(kTileHeight, height - top)) {
        const uint32_t bottom = top + std::min(kTileHeight, height - top);
        for (uint32_t left = 0; left < width; left += std::min(kTileWidth, width - left)) {
            const uint32_t right = left + std::min(kTileWidth, width - left);
            setup(f, left, right, top, bottom);
            for (uint32_t row = top; row < bottom; ++row) segment.Run(f, row, left, right);
        }
    }
}

// Methods the loops are specialised for: the code, the exact class whose
// Get they reproduce (a subclass could change what Get returns) and the
// portable sampler.
struct PointMethod {
    static constexpr int kCode = kInterpolationPoint;
    using Class = InterpolationPoint;
    template <class S>
    using Sampler = PointSampler<S>;
};

struct BilinearMethod {
    static constexpr int kCode = kInterpolationBilinear;
    using Class = InterpolationBilinear;
    template <class S>
    using Sampler = BilinearSampler<S>;
};

template <class K, int kMethod>
struct CubicMethod {
    static constexpr int kCode = kMethod;
    using Class = K;
    using Kernel = typename K::KernelPieces;
    template <class S>
    using Sampler = CubicSampler<S, K>;
};
using CubicAMethod = CubicMethod<InterpolationBicubicA, kInterpolationBicubicA>;
using CubicBMethod = CubicMethod<InterpolationBicubicB, kInterpolationBicubicB>;
using CubicCMethod = CubicMethod<InterpolationBicubicC, kInterpolationBicubicC>;

// How the unturned point loop below turns I16 samples into destination
// pixels and stores them: kBytes per pixel, Of(value) for one sample, Run
// for consecutive ones, Store for one pixel (colour sources use Store
// alone). The tables are held here rather than read through the frame: the
// destination stores are bytes, which may alias the frame's fields.
//
// Words in Tk's RGBA layout, through the run's two tables.
struct I16Runs {
    static constexpr size_t kBytes = 4;
    const uint8_t* grays;
    const uint32_t* grayWords;
    uint32_t Of(int16_t value) const { return grayWords[grays[int32_t{value} + 32768]]; }
    static void Store(uint8_t* out, uint32_t word) { StoreWord(out, word); }
    // count consecutive samples from in to words from out.
    void Run(const uint8_t* in, uint8_t* out, uint32_t count) const {
        const I16Runs local = *this;
        for (uint32_t i = 0; i < count; ++i, in += 2, out += 4) StoreWord(out, local.Of(I16Source::Value(in)));
    }
};

// Gray bytes (a gray destination): the gray level itself, which is the red
// of its word where the palette maps level g to g, g, g (the only tables
// this loop is taken for).
struct I16GrayRuns {
    static constexpr size_t kBytes = 1;
    const uint8_t* grays;
    uint32_t Of(int16_t value) const { return grays[int32_t{value} + 32768]; }
    static void Store(uint8_t* out, uint32_t gray) { *out = static_cast<uint8_t>(gray); }
    void Run(const uint8_t* in, uint8_t* out, uint32_t count) const {
        const uint8_t* table = grays + 32768;
        for (uint32_t i = 0; i < count; ++i, in += 2) out[i] = table[I16Source::Value(in)];
    }
};

// Gray bytes of count consecutive samples through the ramp of the I16 table
// grays, with AVX2 where the processor has it (gray_runs_avx2.cpp): the bytes
// that I16GrayRuns reads from that table.
void GrayRunAvx2(const uint8_t* in, uint8_t* out, uint32_t count, const WindowRamp& ramp, const uint8_t* grays);

// I16GrayRuns with its runs computed eight samples at a time.
struct I16GrayVectorRuns : I16GrayRuns {
    WindowRamp ramp;
    void Run(const uint8_t* in, uint8_t* out, uint32_t count) const { GrayRunAvx2(in, out, count, ramp, grays); }
};

// Point sampling when the mapping neither turns nor shears (m01 and m10 are
// zero, of either sign). Then m01 * row is a zero for every row, and adding
// a zero changes a sum at most in the sign of a zero result, which the
// truncation of x + 0.5 cannot see: the source column of a destination column
// is the same in every row, and the source row the same in every column. So
// columns are mapped once per run, rows once per row, and a destination row
// whose source row equals the previous one's is a copy of it. Where the
// inside columns are consecutive source columns (scale 1), a row is read
// as a run of pixels, an RGBA one copied whole. Runs (above) gives the
// destination's pixels of I16 samples and stores them.
template <class S, class Runs>
void RunUnturnedPoint(const RunFrame& f, const Runs runs) {
    static_assert(!S::kColour || Runs::kBytes == 4, "colour results are words");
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
    if constexpr (!S::kColour) outside = runs.Of(kOutsideValue);
    constexpr size_t kBytes = Runs::kBytes;
    const size_t rowBytes = size_t{width} * kBytes;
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
            for (uint32_t col = 0; col < width; ++col) Runs::Store(out + kBytes * col, outside);
            continue;
        }
        const uint8_t* in = SourceAt<S>(f, 0, source);
        if (consecutive && first < last) {
            for (uint32_t col = 0; col < first; ++col) Runs::Store(out + kBytes * col, outside);
            const uint8_t* run = in + int64_t{columns[first]} * S::kBytes;
            if constexpr (S::kWordLoad) {
                std::memcpy(out + 4 * size_t{first}, run, 4 * size_t{last - first});
            } else {
                if constexpr (S::kColour) {
                    for (uint32_t col = first; col < last; ++col, run += S::kBytes)
                        StoreWord(out + 4 * col, S::Word(run));
                } else {
                    runs.Run(run, out + kBytes * first, last - first);
                }
            }
            for (uint32_t col = last; col < width; ++col) Runs::Store(out + kBytes * col, outside);
            continue;
        }
        for (uint32_t col = 0; col < width; ++col) {
            const int32_t at = columns[col];
            uint32_t pixel = outside;
            if (at >= 0) {
                if constexpr (S::kColour) {
                    pixel = S::Word(in + int64_t{at} * S::kBytes);
                } else {
                    pixel = runs.Of(I16Source::Value(in + int64_t{at} * 2));
                }
            }
            Runs::Store(out + kBytes * col, pixel);
        }
    }
}

using RunLoop = void (*)(const RunFrame&);

// The AVX2 loops (specialised_run_avx2.cpp) exist for x86-64 builds only;
// elsewhere every combination runs its portable loop.
#if defined(__x86_64__) && defined(__GNUC__)
inline constexpr bool kVectorLoopsBuilt = true;
#else
inline constexpr bool kVectorLoopsBuilt = false;
#endif

// The vector loop of source S and method M. Instantiated in
// specialised_run_avx2.cpp for the rows of the loop table that name one.
template <class S, class M>
void RunVector(const RunFrame& frame);

// True when this processor runs AVX2.
bool VectorLoopsUsable();
