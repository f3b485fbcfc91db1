// The specialised loops with AVX2, chosen at run time. Every vector lane does
// the IEEE operation that the portable kernels do for one value, in the same
// order: no fused multiply-add (only "avx2" is enabled, not "fma"), no
// reassociation. Truncation uses cvttpd2dq, which gives INT32_MIN exactly
// where TruncateToIndex does (NaN, and values whose truncation leaves int32).

#include "interpolation/bicubic.h"
#include "pipeline/specialised_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#define PHOMAT_AVX2 __attribute__((target("avx2")))

namespace {

// Cubic kernels on four distances at once, each lane the scalar Kernel's
// expression: the piece chosen by the same comparisons (false for NaN), the
// division of kernel A applied to the chosen piece, 0 outside both pieces.
PHOMAT_AVX2 inline __m256d Constant(double v) { return _mm256_set1_pd(v); }

PHOMAT_AVX2 inline __m256d Choose(__m256d t, __m256d inner, __m256d outer, __m256d outerEnd, int outerEndCompare) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = Constant(1.0);
    const __m256d in1 = _mm256_and_pd(_mm256_cmp_pd(t, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, one, _CMP_LT_OQ));
    __m256d in2 = _mm256_cmp_pd(t, one, _CMP_GE_OQ);
    if (outerEndCompare == _CMP_LT_OQ) {
        in2 = _mm256_and_pd(in2, _mm256_cmp_pd(t, outerEnd, _CMP_LT_OQ));
    } else {
        in2 = _mm256_and_pd(in2, _mm256_cmp_pd(t, outerEnd, _CMP_LE_OQ));
    }
    return _mm256_or_pd(_mm256_and_pd(in1, inner), _mm256_and_pd(in2, outer));
}

struct KernelA {
    // ((3 t^3 - 6 t^2) + 4) / 6 and (((-t^3 + 6 t^2) - 12 t) + 8) / 6.
    PHOMAT_AVX2 static __m256d Weights(__m256d t) {
        const __m256d t2 = _mm256_mul_pd(t, t);
        const __m256d t3 = _mm256_mul_pd(t, t2);
        const __m256d sixT2 = _mm256_mul_pd(Constant(6), t2);
        const __m256d inner = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Constant(3), t3), sixT2), Constant(4));
        const __m256d negT3 = _mm256_xor_pd(t3, Constant(-0.0));
        const __m256d outer =
            _mm256_add_pd(_mm256_sub_pd(_mm256_add_pd(negT3, sixT2), _mm256_mul_pd(Constant(12), t)), Constant(8));
        const __m256d chosen = Choose(t, inner, outer, Constant(2), _CMP_LT_OQ);
        // Either piece divided, or 0 / 6 = +0 outside both, as the scalar 0.0.
        return _mm256_div_pd(chosen, Constant(6));
    }
};

struct KernelB {
    // (1.5 t^3 - 2.5 t^2) + 1 and ((-0.5 t^3 + 2.5 t^2) - 4 t) + 2.
    PHOMAT_AVX2 static __m256d Weights(__m256d t) {
        const __m256d t2 = _mm256_mul_pd(t, t);
        const __m256d t3 = _mm256_mul_pd(t, t2);
        const __m256d t2x25 = _mm256_mul_pd(Constant(2.5), t2);
        const __m256d inner = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Constant(1.5), t3), t2x25), Constant(1));
        const __m256d outer = _mm256_add_pd(
            _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(Constant(-0.5), t3), t2x25), _mm256_mul_pd(Constant(4), t)),
            Constant(2));
        return Choose(t, inner, outer, Constant(2), _CMP_LT_OQ);
    }
};

struct KernelC {
    // k = -1: ((k + 2) t^3 - (k + 3) t^2) + 1 and ((k t^3 - 5k t^2) + 8k t) - 4k,
    // the outer piece up to and including 2.
    PHOMAT_AVX2 static __m256d Weights(__m256d t) {
        constexpr double k = -1.0;
        const __m256d t2 = _mm256_mul_pd(t, t);
        const __m256d t3 = _mm256_mul_pd(t, t2);
        const __m256d inner = _mm256_add_pd(
            _mm256_sub_pd(_mm256_mul_pd(Constant(k + 2), t3), _mm256_mul_pd(Constant(k + 3), t2)), Constant(1));
        const __m256d outer = _mm256_sub_pd(
            _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(Constant(k), t3), _mm256_mul_pd(Constant(5 * k), t2)),
                          _mm256_mul_pd(Constant(8 * k), t)),
            Constant(4 * k));
        return Choose(t, inner, outer, Constant(2), _CMP_LE_OQ);
    }
};

template <class K>
struct ScalarKernelOf;
template <>
struct ScalarKernelOf<KernelA> {
    using Type = InterpolationBicubicA;
};
template <>
struct ScalarKernelOf<KernelB> {
    using Type = InterpolationBicubicB;
};
template <>
struct ScalarKernelOf<KernelC> {
    using Type = InterpolationBicubicC;
};

// Distances d(-1) .. d(2) of one fraction, lane 0 first, formed as the
// portable CubicWeights forms them.
PHOMAT_AVX2 inline __m256d Distances(double f) {
    const double g = 1 - f;
    return _mm256_setr_pd(f + 1, f, g, g + 1);
}

// Byte shuffles that spread one channel of four pixels into four int32 lanes.
template <class S>
struct Channels;
template <>
struct Channels<ArgbSource> {
    PHOMAT_AVX2 static __m128i Red() { return _mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1); }
    PHOMAT_AVX2 static __m128i Green() { return _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1); }
    PHOMAT_AVX2 static __m128i Blue() { return _mm_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1); }
    // Four consecutive pixels of one row.
    PHOMAT_AVX2 static __m128i Row4(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // Two consecutive pixels each of two rows: p0, p0 + 1, p1, p1 + 1.
    PHOMAT_AVX2 static __m128i Two2(const uint8_t* p0, const uint8_t* p1) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    }
};
template <>
struct Channels<RgbSource> {
    PHOMAT_AVX2 static __m128i Red() { return _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1); }
    PHOMAT_AVX2 static __m128i Green() { return _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1); }
    PHOMAT_AVX2 static __m128i Blue() { return _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1); }
    // Exactly the twelve bytes: the last pixel of the buffer may be among them.
    PHOMAT_AVX2 static __m128i Row4(const uint8_t* p) {
        int32_t tail;
        std::memcpy(&tail, p + 8, 4);
        return _mm_insert_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), tail, 2);
    }
    PHOMAT_AVX2 static __m128i Two2(const uint8_t* p0, const uint8_t* p1) {
        uint8_t bytes[16] = {};
        std::memcpy(bytes, p0, 6);
        std::memcpy(bytes + 6, p1, 6);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
};

// Sums the four lanes of each channel, caps them at 255 and packs the
// destination word with alpha 255.
PHOMAT_AVX2 inline uint32_t PackSums(__m128i r, __m128i g, __m128i b) {
    const __m128i rg = _mm_hadd_epi32(r, g);
    const __m128i bb = _mm_hadd_epi32(b, b);
    __m128i sums = _mm_hadd_epi32(rg, bb);  // r, g, b, b
    sums = _mm_min_epi32(sums, _mm_set1_epi32(255));
    const uint32_t red = static_cast<uint32_t>(_mm_extract_epi32(sums, 0));
    const uint32_t green = static_cast<uint32_t>(_mm_extract_epi32(sums, 1));
    const uint32_t blue = static_cast<uint32_t>(_mm_extract_epi32(sums, 2));
    return PackWord(255, red, green, blue);
}

// Channel values of four pixels as doubles.
template <class S>
PHOMAT_AVX2 inline __m256d ChannelLanes(__m128i pixels, __m128i shuffle) {
    return _mm256_cvtepi32_pd(_mm_shuffle_epi8(pixels, shuffle));
}

// One scaling per lane, clamped to 0..255 and truncated (Pixel::ScaledChannel
// for finite factors).
PHOMAT_AVX2 inline __m128i ScaleClamp(__m256d channel, __m256d factor) {
    const __m256d p = _mm256_mul_pd(channel, factor);
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(p, _mm256_setzero_pd()), Constant(255)));
}

template <class S>
PHOMAT_AVX2 uint32_t BilinearWordAvx2(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, 0, 1)) return PointWord<S>(f, x, y);
    const uint8_t* row0 = SourceAt<S>(f, x0, y0);
    const uint8_t* row1 = SourceAt<S>(f, x0, y0 + 1);
    const __m128i pixels = Channels<S>::Two2(row0, row1);  // P00, P10, P01, P11
    const double fx = x - x0;
    const double gx = 1 - fx;
    const double fy = y - y0;
    const double gy = 1 - fy;
    // gx gy, fx gy, gx fy, fx fy: the same four products as the portable kernel.
    const __m256d w = _mm256_mul_pd(_mm256_setr_pd(gx, fx, gx, fx), _mm256_setr_pd(gy, gy, fy, fy));
    const __m128i r = ScaleClamp(ChannelLanes<S>(pixels, Channels<S>::Red()), w);
    const __m128i g = ScaleClamp(ChannelLanes<S>(pixels, Channels<S>::Green()), w);
    const __m128i b = ScaleClamp(ChannelLanes<S>(pixels, Channels<S>::Blue()), w);
    const uint32_t word = PackSums(r, g, b);
    // Alpha of P11, RGB's being 255.
    const uint32_t alpha = WordChannel(S::Word(row1 + S::kBytes), 0);
    return (word & 0xFFFFFF00u) | alpha;
}

// Colour cubic from weights in 0..1: with no clamp to apply, each scaling is
// a product and a truncation. Weights below 0 were raised to 0, which leaves
// every term as it was: 0.
template <class S>
PHOMAT_AVX2 uint32_t CubicFromUnitWeights(const RunFrame& f, int32_t x0, int32_t y0, __m256d wx, const double wy[4]) {
    __m128i r = _mm_setzero_si128();
    __m128i g = r;
    __m128i b = r;
    const uint8_t* p = SourceAt<S>(f, x0 - 1, y0 - 1);
    const int64_t stride = f.sourceWidth * S::kBytes;
    for (int j = 0; j < 4; ++j, p += stride) {
        // A row weight below 1/256 makes every term of the row 0: no scaled
        // channel reaches 256.
        if (!(wy[j] >= 1.0 / 256)) continue;
        const __m256d rowWeight = Constant(wy[j]);
        const __m128i pixels = Channels<S>::Row4(p);
        const __m256d rOnce = _mm256_round_pd(
            _mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Red()), wx), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d gOnce = _mm256_round_pd(
            _mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Green()), wx), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256d bOnce = _mm256_round_pd(
            _mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Blue()), wx), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        r = _mm_add_epi32(r, _mm256_cvttpd_epi32(_mm256_mul_pd(rOnce, rowWeight)));
        g = _mm_add_epi32(g, _mm256_cvttpd_epi32(_mm256_mul_pd(gOnce, rowWeight)));
        b = _mm_add_epi32(b, _mm256_cvttpd_epi32(_mm256_mul_pd(bOnce, rowWeight)));
    }
    return PackSums(r, g, b);
}

// The inner 2 x 2 terms alone, when the outer columns and rows all weigh
// less than 1/256 and so contribute 0 (the usual case of kernels B and C).
template <class S>
PHOMAT_AVX2 uint32_t CubicInnerFromUnitWeights(const RunFrame& f, int32_t x0, int32_t y0, const double wx[4],
                                               const double wy[4]) {
    const __m128i pixels = Channels<S>::Two2(SourceAt<S>(f, x0, y0), SourceAt<S>(f, x0, y0 + 1));
    const __m256d first = _mm256_setr_pd(wx[1], wx[2], wx[1], wx[2]);
    const __m256d second = _mm256_setr_pd(wy[1], wy[1], wy[2], wy[2]);
    const __m256d rOnce = _mm256_round_pd(_mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Red()), first),
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d gOnce = _mm256_round_pd(_mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Green()), first),
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d bOnce = _mm256_round_pd(_mm256_mul_pd(ChannelLanes<S>(pixels, Channels<S>::Blue()), first),
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return PackSums(_mm256_cvttpd_epi32(_mm256_mul_pd(rOnce, second)),
                    _mm256_cvttpd_epi32(_mm256_mul_pd(gOnce, second)),
                    _mm256_cvttpd_epi32(_mm256_mul_pd(bOnce, second)));
}

template <class S, class K>
PHOMAT_AVX2 uint32_t CubicWordAvx2(const RunFrame& f, double x, double y) {
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!SourceContains(f, x0, y0, -1, 2)) return PointWord<S>(f, x, y);
    const __m256d wx = K::Weights(Distances(x - x0));
    const __m256d wy = K::Weights(Distances(y - y0));
    alignas(32) double wxs[4];
    alignas(32) double wys[4];
    const __m256d one = Constant(1.0);
    const bool unit = _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(wx, one, _CMP_NLE_UQ),
                                                      _mm256_cmp_pd(wy, one, _CMP_NLE_UQ))) == 0;
    if (!unit) {
        // Kernels stay within 1; kept exact all the same should one not.
        _mm256_store_pd(wxs, wx);
        _mm256_store_pd(wys, wy);
        return CubicWordWeighted<S>(f, x0, y0, wxs, wys);
    }
    const __m256d wxUnit = _mm256_max_pd(wx, _mm256_setzero_pd());
    const __m256d wyUnit = _mm256_max_pd(wy, _mm256_setzero_pd());
    _mm256_store_pd(wys, wyUnit);
    // Outer weights (lanes 0 and 3) below 1/256 on both axes.
    const __m256d small = _mm256_cmp_pd(wxUnit, Constant(1.0 / 256), _CMP_LT_OQ);
    const __m256d smallY = _mm256_cmp_pd(wyUnit, Constant(1.0 / 256), _CMP_LT_OQ);
    if ((_mm256_movemask_pd(small) & 0x9) == 0x9 && (_mm256_movemask_pd(smallY) & 0x9) == 0x9) {
        _mm256_store_pd(wxs, wxUnit);
        return CubicInnerFromUnitWeights<S>(f, x0, y0, wxs, wys);
    }
    return CubicFromUnitWeights<S>(f, x0, y0, wxUnit, wys);
}

// Destination words of four mapped positions.
template <class S>
struct PointAvx2 {
    PHOMAT_AVX2 static void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out) {
        const __m256d half = Constant(0.5);
        const __m128i col = _mm256_cvttpd_epi32(_mm256_add_pd(x, half));
        const __m128i row = _mm256_cvttpd_epi32(_mm256_add_pd(y, half));
        const __m128i width = _mm_set1_epi32(static_cast<int32_t>(f.sourceWidth));
        const __m128i height = _mm_set1_epi32(static_cast<int32_t>(f.sourceHeight));
        const __m128i minusOne = _mm_set1_epi32(-1);
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(col, minusOne), _mm_cmpgt_epi32(width, col)),
                          _mm_and_si128(_mm_cmpgt_epi32(row, minusOne), _mm_cmpgt_epi32(height, row)));
        // Wraps only in lanes that are outside, which are not read.
        const __m128i index = _mm_add_epi32(_mm_mullo_epi32(row, width), col);
        if constexpr (S::kBytes == 4) {
            const __m128i words = _mm_mask_i32gather_epi32(_mm_setzero_si128(), reinterpret_cast<const int*>(f.source),
                                                           index, inside, 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
        } else {
            alignas(16) int32_t indices[4];
            alignas(16) int32_t in[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(indices), index);
            _mm_store_si128(reinterpret_cast<__m128i*>(in), inside);
            for (int k = 0; k < 4; ++k) {
                uint32_t word;
                if constexpr (S::kColour) {
                    word = in[k] ? S::Word(f.source + int64_t{indices[k]} * S::kBytes) : 0u;
                } else {
                    const int16_t value =
                        in[k] ? I16Source::Value(f.source + int64_t{indices[k]} * 2) : int16_t{-32768};
                    word = f.grayWords[f.lut->GrayOf(value)];
                }
                StoreWord(out + 4 * k, word);
            }
        }
    }
};

// Per-pixel kernels behind the same four-at-a-time interface.
template <class S, class Sampler>
struct EachAvx2 {
    PHOMAT_AVX2 static void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out) {
        alignas(32) double xs[4];
        alignas(32) double ys[4];
        _mm256_store_pd(xs, x);
        _mm256_store_pd(ys, y);
        for (int k = 0; k < 4; ++k) StoreWord(out + 4 * k, Sampler::One(f, xs[k], ys[k]));
    }
};

template <class S>
struct BilinearOne {
    PHOMAT_AVX2 static uint32_t One(const RunFrame& f, double x, double y) { return BilinearWordAvx2<S>(f, x, y); }
};

template <class S, class K>
struct CubicOne {
    PHOMAT_AVX2 static uint32_t One(const RunFrame& f, double x, double y) { return CubicWordAvx2<S, K>(f, x, y); }
};

// Row-major, four destination pixels at a time; the mapped position of each
// lane is (m00 * col + m01 * row) + m02 as in the generic loop. The last
// pixels of a row go through the portable sampler, which gives the same word.
template <class Vector, class Portable>
PHOMAT_AVX2 void RunRowsAvx2(const RunFrame& f) {
    const __m256d m00 = Constant(f.m00);
    const __m256d m02 = Constant(f.m02);
    const __m256d m10 = Constant(f.m10);
    const __m256d m12 = Constant(f.m12);
    const __m256d four = Constant(4.0);
    const uint32_t width = f.destinationWidth;
    for (uint32_t row = 0; row < f.destinationHeight; ++row) {
        const double r = row;
        const double m01rScalar = f.m01 * r;
        const double m11rScalar = f.m11 * r;
        const __m256d m01r = Constant(m01rScalar);
        const __m256d m11r = Constant(m11rScalar);
        uint8_t* out = f.destination + uint64_t{row} * width * 4;
        __m256d c = _mm256_setr_pd(0, 1, 2, 3);
        uint32_t col = 0;
        for (; width - col >= 4; col += 4, out += 16, c = _mm256_add_pd(c, four)) {
            const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m00, c), m01r), m02);
            const __m256d y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m10, c), m11r), m12);
            Vector::Sample4(f, x, y, out);
        }
        for (; col < width; ++col, out += 4) {
            const double cs = col;
            const double x = (f.m00 * cs + m01rScalar) + f.m02;
            const double y = (f.m10 * cs + m11rScalar) + f.m12;
            StoreWord(out, Portable::Sample(f, x, y));
        }
    }
}

template <class S>
PHOMAT_AVX2 void RunSourceAvx2(const RunFrame& f, MethodKind method) {
    if constexpr (S::kColour) {
        switch (method) {
        case MethodKind::kPoint: RunRowsAvx2<PointAvx2<S>, PointSampler<S>>(f); break;
        case MethodKind::kBilinear: RunRowsAvx2<EachAvx2<S, BilinearOne<S>>, BilinearSampler<S>>(f); break;
        case MethodKind::kCubicA:
            RunRowsAvx2<EachAvx2<S, CubicOne<S, KernelA>>, CubicSampler<S, InterpolationBicubicA>>(f);
            break;
        case MethodKind::kCubicB:
            RunRowsAvx2<EachAvx2<S, CubicOne<S, KernelB>>, CubicSampler<S, InterpolationBicubicB>>(f);
            break;
        case MethodKind::kCubicC:
            RunRowsAvx2<EachAvx2<S, CubicOne<S, KernelC>>, CubicSampler<S, InterpolationBicubicC>>(f);
            break;
        }
    } else {
        // 16-bit sums saturate in their order: only the point loop is vectorised.
        using P = PointSampler<S>;
        switch (method) {
        case MethodKind::kPoint: RunRowsAvx2<PointAvx2<S>, P>(f); break;
        default: break;
        }
    }
}

}  // namespace

bool RunAvx2(const RunFrame& frame, SourceKind source, MethodKind method) {
    if (!__builtin_cpu_supports("avx2")) return false;
    if (source == SourceKind::kI16 && method != MethodKind::kPoint) return false;
    switch (source) {
    case SourceKind::kI16: RunSourceAvx2<I16Source>(frame, method); break;
    case SourceKind::kRgb: RunSourceAvx2<RgbSource>(frame, method); break;
    case SourceKind::kArgb: RunSourceAvx2<ArgbSource>(frame, method); break;
    }
    return true;
}

#else

bool RunAvx2(const RunFrame&, SourceKind, MethodKind) { return false; }

#endif
