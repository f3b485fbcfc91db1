// The specialised loops with AVX2, chosen at run time. Every vector lane does
// the IEEE operation that the portable kernels do for one value, in the same
// order: no fused multiply-add (only "avx2" is enabled, not "fma"), no
// reassociation. Truncation uses cvttpd2dq, which gives INT32_MIN exactly
// where TruncateToIndex does (NaN, and values whose truncation leaves int32).
//
// Four destination pixels go through the loops at a time, lane k holding
// pixel k. A group whose pixels do not all have their whole neighbourhood in
// the source is done pixel by pixel with the portable kernels.

#include "interpolation/bicubic.h"
#include "interpolation/cubic_kernels.h"
#include "pipeline/specialised_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <cmath>
#include <type_traits>
#include <vector>

#define PHOMAT_AVX2 __attribute__((target("avx2")))
#define PHOMAT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// Destinations from this size on are written around the caches (8 MiB: the
// last-level cache of one core complex on the machines at hand).
constexpr uint64_t kStreamBytes = uint64_t{8} << 20;

PHOMAT_AVX2_INLINE __m256d Constant(double v) { return _mm256_set1_pd(v); }

// Four mapped positions with their integer parts and fractions.
struct Group {
    __m256d x, y;    // mapped positions
    __m128i x0, y0;  // truncations toward zero
    __m256d fx, fy;  // x - x0, y - y0
};

PHOMAT_AVX2_INLINE Group MakeGroup(__m256d x, __m256d y) {
    Group g;
    g.x = x;
    g.y = y;
    g.x0 = _mm256_cvttpd_epi32(x);
    g.y0 = _mm256_cvttpd_epi32(y);
    g.fx = _mm256_sub_pd(x, _mm256_cvtepi32_pd(g.x0));
    g.fy = _mm256_sub_pd(y, _mm256_cvtepi32_pd(g.y0));
    return g;
}

// True when lo <= v and v + span < limit in every lane, computed so that no
// lane can wrap: v > lo - 1 and v < limit - span, limit and span small.
PHOMAT_AVX2_INLINE __m128i Within(__m128i v, int32_t lo, int64_t limit, int32_t span) {
    const int64_t high = limit - span;  // first value that is too large
    if (high <= lo) return _mm_setzero_si128();
    return _mm_and_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(lo - 1)),
                         _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int32_t>(high)), v));
}

// Whole neighbourhoods (col + lo .. col + hi, same for rows) in all four lanes.
PHOMAT_AVX2_INLINE bool AllInside(const RunFrame& f, const Group& g, int32_t lo, int32_t hi) {
    const __m128i in = _mm_and_si128(Within(g.x0, -lo, f.sourceWidth, hi), Within(g.y0, -lo, f.sourceHeight, hi));
    return _mm_movemask_epi8(in) == 0xFFFF;
}

// No lane with its whole neighbourhood in the source.
PHOMAT_AVX2_INLINE bool NoneInside(const RunFrame& f, const Group& g, int32_t lo, int32_t hi) {
    const __m128i in = _mm_and_si128(Within(g.x0, -lo, f.sourceWidth, hi), Within(g.y0, -lo, f.sourceHeight, hi));
    return _mm_movemask_epi8(in) == 0;
}

// Lane k of a group by the portable kernel, for groups at the borders.
template <class Portable>
PHOMAT_AVX2_INLINE void EachPortable(RunFrame f, const Group& g, uint8_t* out) {
    alignas(32) double xs[4];
    alignas(32) double ys[4];
    _mm256_store_pd(xs, g.x);
    _mm256_store_pd(ys, g.y);
    for (int k = 0; k < 4; ++k) StoreWord(out + 4 * k, Portable::Sample(f, xs[k], ys[k]));
}

// Pixel index of (x0 + dx, y0 + dy) in every lane; only for lanes inside.
PHOMAT_AVX2_INLINE __m128i IndexOf(const RunFrame& f, const Group& g, int32_t dx, int32_t dy) {
    const __m128i width = _mm_set1_epi32(static_cast<int32_t>(f.sourceWidth));
    return _mm_add_epi32(_mm_mullo_epi32(_mm_add_epi32(g.y0, _mm_set1_epi32(dy)), width),
                         _mm_add_epi32(g.x0, _mm_set1_epi32(dx)));
}

// Four pixels' bytes loaded as words, in the destination layout (R, G, B, A
// from the lowest byte): as loaded for RGBA, turned by a byte for ARGB.
template <class S>
PHOMAT_AVX2_INLINE __m128i LoadedWords(__m128i words) {
    if constexpr (S::kWordLoad) {
        return words;
    } else {
        return _mm_or_si128(_mm_srli_epi32(words, 8), _mm_slli_epi32(words, 24));
    }
}

// The four corners of the 2 x 2 neighbourhood at (x0, y0) of each lane, as
// destination-layout words (alpha in the high byte; RGB alpha 255).
struct Corners {
    __m128i p00, p10, p01, p11;
};

template <class S>
PHOMAT_AVX2_INLINE Corners LoadCorners(const RunFrame& f, const Group& g) {
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), IndexOf(f, g, 0, 0));
    const int64_t stride = f.sourceWidth;
    Corners c;
    if constexpr (S::kBytes == 4) {
        __m128i top[4];
        __m128i bottom[4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t* p = f.source + int64_t{index[k]} * 4;
            top[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            bottom[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride * 4));
        }
        // [a0 b0 a1 b1], [a2 b2 a3 b3] -> [a0 a1 a2 a3] and [b0 b1 b2 b3].
        const __m128 t01 = _mm_castsi128_ps(_mm_unpacklo_epi64(top[0], top[1]));
        const __m128 t23 = _mm_castsi128_ps(_mm_unpacklo_epi64(top[2], top[3]));
        const __m128 b01 = _mm_castsi128_ps(_mm_unpacklo_epi64(bottom[0], bottom[1]));
        const __m128 b23 = _mm_castsi128_ps(_mm_unpacklo_epi64(bottom[2], bottom[3]));
        c.p00 = LoadedWords<S>(_mm_castps_si128(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0))));
        c.p10 = LoadedWords<S>(_mm_castps_si128(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 1, 3, 1))));
        c.p01 = LoadedWords<S>(_mm_castps_si128(_mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0))));
        c.p11 = LoadedWords<S>(_mm_castps_si128(_mm_shuffle_ps(b01, b23, _MM_SHUFFLE(3, 1, 3, 1))));
    } else {
        alignas(16) uint32_t w[4][4];
        for (int k = 0; k < 4; ++k) {
            const uint8_t* p = f.source + int64_t{index[k]} * S::kBytes;
            w[0][k] = S::Word(p);
            w[1][k] = S::Word(p + S::kBytes);
            w[2][k] = S::Word(p + stride * S::kBytes);
            w[3][k] = S::Word(p + stride * S::kBytes + S::kBytes);
        }
        c.p00 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[0]));
        c.p10 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[1]));
        c.p01 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[2]));
        c.p11 = _mm_load_si128(reinterpret_cast<const __m128i*>(w[3]));
    }
    return c;
}

// Byte shuffles that take one channel of four destination-layout words into
// four int32 lanes.
PHOMAT_AVX2_INLINE __m128i RedOfWords() {
    return _mm_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
}
PHOMAT_AVX2_INLINE __m128i GreenOfWords() {
    return _mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
}
PHOMAT_AVX2_INLINE __m128i BlueOfWords() {
    return _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
}

PHOMAT_AVX2_INLINE __m256d ChannelOf(__m128i words, __m128i shuffle) {
    return _mm256_cvtepi32_pd(_mm_shuffle_epi8(words, shuffle));
}

// Pixel::ScaledChannel for finite factors: the product clamped to 0..255 and
// truncated. Without the clamp when every factor is known to lie in 0..1.
template <bool kClamp>
PHOMAT_AVX2_INLINE __m128i Scaled(__m256d channel, __m256d factor) {
    __m256d p = _mm256_mul_pd(channel, factor);
    if (kClamp) p = _mm256_min_pd(_mm256_max_pd(p, _mm256_setzero_pd()), Constant(255));
    return _mm256_cvttpd_epi32(p);
}

// Two scalings by factors in 0..1, the first truncated in the double domain.
PHOMAT_AVX2_INLINE __m128i ScaledTwice(__m256d channel, __m256d first, __m256d second) {
    const __m256d once = _mm256_round_pd(_mm256_mul_pd(channel, first), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_cvttpd_epi32(_mm256_mul_pd(once, second));
}

// Destination words from per-lane channel sums (capped here) and alphas
// already in their byte (the high one).
PHOMAT_AVX2_INLINE __m128i PackWords(__m128i alpha, __m128i r, __m128i g, __m128i b) {
    const __m128i cap = _mm_set1_epi32(255);
    r = _mm_min_epi32(r, cap);
    g = _mm_min_epi32(g, cap);
    b = _mm_min_epi32(b, cap);
    return _mm_or_si128(_mm_or_si128(alpha, r), _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(b, 16)));
}

PHOMAT_AVX2_INLINE __m128i OpaqueAlpha() { return _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)); }

// True when every lane lies in 0..1 (false for NaN).
PHOMAT_AVX2_INLINE bool AllUnit(__m256d v) {
    const __m256d outside =
        _mm256_or_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NGE_UQ), _mm256_cmp_pd(v, Constant(1.0), _CMP_NLE_UQ));
    return _mm256_movemask_pd(outside) == 0;
}

// Four destination words. Past the size of the caches a written pixel is
// not read again before it leaves them, so the stores bypass the caches
// (and the reads for ownership they would cost) where the address allows.
PHOMAT_AVX2_INLINE void StoreGroup(const RunFrame& f, uint8_t* out, __m128i words) {
    if (f.stream && (reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), words);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
    }
}

// ---- Point ---------------------------------------------------------------

template <class S>
struct PointGroup {
    PHOMAT_AVX2_INLINE static void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out,
                                           uint32_t /*col*/ = 0) {
        const __m256d half = Constant(0.5);
        const __m128i col = _mm256_cvttpd_epi32(_mm256_add_pd(x, half));
        const __m128i row = _mm256_cvttpd_epi32(_mm256_add_pd(y, half));
        const __m128i inside = _mm_and_si128(Within(col, 0, f.sourceWidth, 0), Within(row, 0, f.sourceHeight, 0));
        if (_mm_movemask_epi8(inside) == 0) {
            const uint32_t outside = S::kColour ? kOutsideWord : WordOfValue(f, kOutsideValue);
            StoreGroup(f, out, _mm_set1_epi32(static_cast<int32_t>(outside)));
            return;
        }
        // Lanes outside read pixel 0, which exists since one lane is inside,
        // and are then masked to 0, the outside word.
        static_assert(kOutsideWord == 0, "outside lanes are masked to zero");
        const __m128i width = _mm_set1_epi32(static_cast<int32_t>(f.sourceWidth));
        const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_mullo_epi32(row, width), col), inside);
        alignas(16) int32_t at[4];
        alignas(16) int32_t in[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        _mm_store_si128(reinterpret_cast<__m128i*>(in), inside);
        if constexpr (S::kBytes == 4) {
            // Four plain loads: faster than a gather on the processors at hand.
            uint32_t w[4];
            for (int k = 0; k < 4; ++k) w[k] = S::Word(f.source + int64_t{at[k]} * 4);
            const __m128i words = _mm_setr_epi32(int32_t(w[0]), int32_t(w[1]), int32_t(w[2]), int32_t(w[3]));
            StoreGroup(f, out, _mm_and_si128(words, inside));
        } else if constexpr (S::kColour) {
            for (int k = 0; k < 4; ++k)
                StoreWord(out + 4 * k, in[k] ? S::Word(f.source + int64_t{at[k]} * S::kBytes) : kOutsideWord);
        } else {
            for (int k = 0; k < 4; ++k) {
                const int16_t value = in[k] ? I16Source::Value(f.source + int64_t{at[k]} * 2) : kOutsideValue;
                StoreWord(out + 4 * k, WordOfValue(f, value));
            }
        }
    }
};

// ---- Bilinear --------------------------------------------------------------

template <class S>
struct BilinearGroup {
    PHOMAT_AVX2_INLINE static void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out, uint32_t /*col*/) {
        const Group g = MakeGroup(x, y);
        if (!AllInside(f, g, 0, 1)) return EachPortable<BilinearSampler<S>>(f, g, out);
        const __m256d one = Constant(1.0);
        const __m256d gx = _mm256_sub_pd(one, g.fx);
        const __m256d gy = _mm256_sub_pd(one, g.fy);
        const __m256d w10 = _mm256_mul_pd(g.fx, gy);
        const __m256d w00 = _mm256_mul_pd(gx, gy);
        const __m256d w01 = _mm256_mul_pd(gx, g.fy);
        const __m256d w11 = _mm256_mul_pd(g.fx, g.fy);
        const Corners c = LoadCorners<S>(f, g);
        // For x, y >= 0 the fractions and so the weights lie in 0..1 and no
        // product leaves 0..255; between -1 and 0 a weight is negative or
        // above 1, and the products are clamped.
        const bool unit =
            _mm256_movemask_pd(_mm256_cmp_pd(_mm256_min_pd(g.fx, g.fy), _mm256_setzero_pd(), _CMP_NGE_UQ)) == 0;
        __m128i sums[3];
        const __m128i shuffles[3] = {RedOfWords(), GreenOfWords(), BlueOfWords()};
        for (int k = 0; k < 3; ++k) {
            const __m256d c00 = ChannelOf(c.p00, shuffles[k]);
            const __m256d c10 = ChannelOf(c.p10, shuffles[k]);
            const __m256d c01 = ChannelOf(c.p01, shuffles[k]);
            const __m256d c11 = ChannelOf(c.p11, shuffles[k]);
            // Terms are at least 0: their order does not matter to the capped sum.
            if (unit) {
                sums[k] = _mm_add_epi32(_mm_add_epi32(Scaled<false>(c11, w11), Scaled<false>(c01, w01)),
                                        _mm_add_epi32(Scaled<false>(c00, w00), Scaled<false>(c10, w10)));
            } else {
                sums[k] = _mm_add_epi32(_mm_add_epi32(Scaled<true>(c11, w11), Scaled<true>(c01, w01)),
                                        _mm_add_epi32(Scaled<true>(c00, w00), Scaled<true>(c10, w10)));
            }
        }
        // Alpha of P11, unscaled.
        const __m128i alpha = _mm_and_si128(c.p11, OpaqueAlpha());
        StoreGroup(f, out, PackWords(alpha, sums[0], sums[1], sums[2]));
    }
};

// ---- Cubic -------------------------------------------------------------------
//
// Inside the whole neighbourhood x0 >= 1, so x >= 1 and fx = x - x0 is exact
// (Sterbenz) and lies in [0, 1). The distances then lie in fixed pieces of
// the kernels: d(-1) = fx + 1 in [1, 2) and d(2) = (1 - fx) + 1 in (1, 2]
// (outer piece), d(0) = fx in [0, 1) and d(1) = 1 - fx in (0, 1] (inner
// piece). At the two ends that leave a piece, d(1) = 1 and d(2) = 2 (fx = 0),
// the kernels' two pieces agree exactly (1/6 and 0 for A, 0 and 0 for B
// and C), so each lane evaluates its piece without comparisons.
//
// A kernel whose outer piece cannot reach a colour term (B and C, see
// cubic_kernels.h) needs only the inner 2 x 2 terms.

// A cubic group not wholly inside, pixel by pixel with Pixel::Sample (the
// portable sampler's word). Lanes without their neighbourhood take the
// point sample: when no lane has one (the margins around a picture), the
// point group gives all four words at once.
template <class S, class Pixel>
PHOMAT_AVX2_INLINE void CubicBorder(const RunFrame& f, const Group& g, uint8_t* out) {
    if (NoneInside(f, g, kCubicFirst, kCubicLast)) return PointGroup<S>::Sample4(f, g.x, g.y, out);
    EachPortable<Pixel>(f, g, out);
}

// A kernel's pieces for four distances at once.
template <class K>
PHOMAT_AVX2_INLINE __m256d InnerOf(__m256d t) {
    __m256d w;
    K::Inner(t, w);
    return w;
}
template <class K>
PHOMAT_AVX2_INLINE __m256d OuterOf(__m256d t) {
    __m256d w;
    K::Outer(t, w);
    return w;
}

// B and C: the inner 2 x 2 terms; weights wx1 = K(fx), wx2 = K(1 - fx).
template <class S, class Portable, class Kernel>
struct InnerCubicGroup {
    PHOMAT_AVX2_INLINE static __m256d Inner(__m256d t) { return InnerOf<Kernel>(t); }
    PHOMAT_AVX2_INLINE static void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out, uint32_t /*col*/) {
        const Group g = MakeGroup(x, y);
        if (!AllInside(f, g, kCubicFirst, kCubicLast)) return CubicBorder<S, Portable>(f, g, out);
        const __m256d one = Constant(1.0);
        const __m256d wx1 = Inner(g.fx);
        const __m256d wx2 = Inner(_mm256_sub_pd(one, g.fx));
        const __m256d wy1 = Inner(g.fy);
        const __m256d wy2 = Inner(_mm256_sub_pd(one, g.fy));
        // A negative weight gives a 0 term as a weight of 0 does; above 1 the
        // products would need their clamp, which the kernels never call for.
        const __m256d zero = _mm256_setzero_pd();
        const __m256d ux1 = _mm256_max_pd(wx1, zero);
        const __m256d ux2 = _mm256_max_pd(wx2, zero);
        const __m256d uy1 = _mm256_max_pd(wy1, zero);
        const __m256d uy2 = _mm256_max_pd(wy2, zero);
        if (!(AllUnit(ux1) && AllUnit(ux2) && AllUnit(uy1) && AllUnit(uy2))) {
            return EachPortable<Portable>(f, g, out);
        }
        const Corners c = LoadCorners<S>(f, g);
        __m128i sums[3];
        const __m128i shuffles[3] = {RedOfWords(), GreenOfWords(), BlueOfWords()};
        for (int k = 0; k < 3; ++k) {
            sums[k] = _mm_add_epi32(_mm_add_epi32(ScaledTwice(ChannelOf(c.p00, shuffles[k]), ux1, uy1),
                                                  ScaledTwice(ChannelOf(c.p10, shuffles[k]), ux2, uy1)),
                                    _mm_add_epi32(ScaledTwice(ChannelOf(c.p01, shuffles[k]), ux1, uy2),
                                                  ScaledTwice(ChannelOf(c.p11, shuffles[k]), ux2, uy2)));
        }
        StoreGroup(f, out, PackWords(OpaqueAlpha(), sums[0], sums[1], sums[2]));
    }
};

// Four consecutive source pixels of one row as destination-layout words.
template <class S>
PHOMAT_AVX2_INLINE __m128i RowWords(const uint8_t* p) {
    if constexpr (S::kBytes == 4) {
        return LoadedWords<S>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    } else {
        return _mm_setr_epi32(int32_t(S::Word(p)), int32_t(S::Word(p + S::kBytes)), int32_t(S::Word(p + 2 * S::kBytes)),
                              int32_t(S::Word(p + 3 * S::kBytes)));
    }
}

// The red, green and blue channels of a rectangle of the source as doubles,
// one plane each, converted once for all the samples of a destination tile.
// The values are the channel bytes, exactly as a conversion of each would give.
// A gray rectangle (red, green and blue equal in every pixel) has the red
// plane only: the three would be the same.
struct ChannelCache {
    std::vector<double> planes;  // red plane, then green, then blue
    int64_t left = 0, top = 0;   // source position of the first element
    int64_t width = 0, height = 0;
    int64_t plane = 0;  // elements per plane
    bool gray = false;  // red plane only
};

// One channel's terms of four pixels, lane i of element k summing those of
// column i of pixel k.
using ColumnSums = __m128i[4];

// The sums of the four pixels, lane k the sum of pixel k: the terms are
// integers, so the order of the additions does not matter.
PHOMAT_AVX2_INLINE __m128i PixelSums(const ColumnSums& s) {
    return _mm_hadd_epi32(_mm_hadd_epi32(s[0], s[1]), _mm_hadd_epi32(s[2], s[3]));
}

// The terms of pixel k from one plane of the cache, p at its top left
// neighbour, a row of the plane width elements; lane i for column i.
PHOMAT_AVX2_INLINE __m128i PlaneTerms(const double* p, int64_t width, __m256d columns, const double (&rows)[4][4],
                                      int k) {
    __m128i sum = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j, p += width) {
        // A row weight below 1/256 leaves every term of the row 0.
        if (!(rows[j][k] >= 1.0 / 256)) continue;
        sum = _mm_add_epi32(sum, ScaledTwice(_mm256_loadu_pd(p), columns, _mm256_broadcast_sd(&rows[j][k])));
    }
    return sum;
}

// Cubic A's weights at distances 1 + t, t, 1 - t and 2 - t from the
// fractions t of four lanes, clamped to 0; false when one is above 1.
PHOMAT_AVX2_INLINE bool UnitWeights(__m256d t, __m256d (&w)[4]) {
    using K = CubicKernelA;
    const __m256d one = Constant(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d u = _mm256_sub_pd(one, t);
    w[0] = _mm256_max_pd(OuterOf<K>(_mm256_add_pd(t, one)), zero);
    w[1] = _mm256_max_pd(InnerOf<K>(t), zero);
    w[2] = _mm256_max_pd(InnerOf<K>(u), zero);
    w[3] = _mm256_max_pd(OuterOf<K>(_mm256_add_pd(u, one)), zero);
    return AllUnit(w[0]) && AllUnit(w[1]) && AllUnit(w[2]) && AllUnit(w[3]);
}

// Four vectors of four stored as the rows of their transpose.
PHOMAT_AVX2_INLINE void StoreTransposed(const __m256d (&v)[4], double (&t)[4][4]) {
    const __m256d lo01 = _mm256_unpacklo_pd(v[0], v[1]);  // v0k0 v1k0 v0k2 v1k2
    const __m256d hi01 = _mm256_unpackhi_pd(v[0], v[1]);  // v0k1 v1k1 v0k3 v1k3
    const __m256d lo23 = _mm256_unpacklo_pd(v[2], v[3]);
    const __m256d hi23 = _mm256_unpackhi_pd(v[2], v[3]);
    _mm256_store_pd(t[0], _mm256_permute2f128_pd(lo01, lo23, 0x20));
    _mm256_store_pd(t[1], _mm256_permute2f128_pd(hi01, hi23, 0x20));
    _mm256_store_pd(t[2], _mm256_permute2f128_pd(lo01, lo23, 0x31));
    _mm256_store_pd(t[3], _mm256_permute2f128_pd(hi01, hi23, 0x31));
}

// Weights formed for the fractions of a group, kept for later groups with
// the same fractions: equal fractions (finite, never -0 here) give the same
// weights.
struct KeptWeights {
    alignas(32) double fractions[4] = {NAN, NAN, NAN, NAN};  // NaN: equal to none
    alignas(32) double w[4][4];

    PHOMAT_AVX2_INLINE bool Hold(__m256d t) const {
        return _mm256_movemask_pd(_mm256_cmp_pd(t, _mm256_load_pd(fractions), _CMP_EQ_OQ)) == 0xF;
    }
};

// Cubic A's tiles are this many destination pixels wide and high.
constexpr uint32_t kCubicATile = 32;

// What cubic A's groups keep through a run. Along a row that is not turned
// every group has the same y, and every row of a tile the same x at each
// column: weights are formed anew only when the fractions change.
struct CubicAState {
    ChannelCache cache;                    // the tile's
    KeptWeights rows;                      // w[j][k]: weight of row j of pixel k, of the last group
    KeptWeights columns[kCubicATile / 4];  // w[k][i]: weight of column i of pixel k, per group of a tile row
};

// The destination word of one pixel from its channels' sums over the
// columns (lane i: the terms of column i), capped; alpha 255.
PHOMAT_AVX2_INLINE uint32_t WordOfSums(__m128i r, __m128i g, __m128i b) {
    const __m128i sums = _mm_hadd_epi32(_mm_hadd_epi32(r, g), _mm_hadd_epi32(b, b));  // r, g, b, b
    const __m128i capped = _mm_min_epi32(sums, _mm_set1_epi32(255));
    return PackWord(255, static_cast<uint32_t>(_mm_cvtsi128_si32(capped)),
                    static_cast<uint32_t>(_mm_extract_epi32(capped, 1)),
                    static_cast<uint32_t>(_mm_extract_epi32(capped, 2)));
}

// The word of one pixel by its sixteen terms from the source bytes, p at
// its top left neighbour; columns and rows are its weights, all in 0..1.
// Lanes are the four columns.
template <class S>
PHOMAT_AVX2_INLINE uint32_t SourceTermsWord(const RunFrame& f, const uint8_t* p, __m256d columns,
                                            const double (&rows)[4]) {
    const int64_t stride = f.sourceWidth * S::kBytes;
    __m128i r = _mm_setzero_si128();
    __m128i g = r;
    __m128i b = r;
    for (int j = 0; j < 4; ++j, p += stride) {
        // A row weight below 1/256 leaves every term of the row 0.
        if (!(rows[j] >= 1.0 / 256)) continue;
        const __m256d rowWeight = _mm256_set1_pd(rows[j]);
        const __m128i words = RowWords<S>(p);
        r = _mm_add_epi32(r, ScaledTwice(ChannelOf(words, RedOfWords()), columns, rowWeight));
        g = _mm_add_epi32(g, ScaledTwice(ChannelOf(words, GreenOfWords()), columns, rowWeight));
        b = _mm_add_epi32(b, ScaledTwice(ChannelOf(words, BlueOfWords()), columns, rowWeight));
    }
    return WordOfSums(r, g, b);
}

// Cubic A for one pixel of a border group, the word of CubicSampler: the
// point sample without the whole neighbourhood, else the sixteen terms
// formed as the groups form them. Weights that are not positive, whose
// terms the portable kernel skips, are clamped to 0 and so give 0 terms; one
// above 1 (never for the B-spline) is left to the portable kernel.
template <class S>
struct CubicABorderPixel {
    static_assert(S::kColour, "the sixteen-term loop is for colour sources");
    PHOMAT_AVX2_INLINE static uint32_t Sample(const RunFrame& f, double x, double y) {
        const int32_t x0 = TruncateToIndex(x);
        const int32_t y0 = TruncateToIndex(y);
        if (!SourceContains(f, x0, y0, kCubicFirst, kCubicLast)) return PointWord<S>(f, x, y);
        double wx[4];
        alignas(32) double wy[4];
        CubicWeights<InterpolationBicubicA>(x - x0, y - y0, wx, wy);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d columns = _mm256_max_pd(_mm256_loadu_pd(wx), zero);
        const __m256d rows = _mm256_max_pd(_mm256_load_pd(wy), zero);
        if (!(AllUnit(columns) && AllUnit(rows))) return CubicSampler<S, InterpolationBicubicA>::Sample(f, x, y);
        _mm256_store_pd(wy, rows);
        return SourceTermsWord<S>(f, SourceAt<S>(f, x0 - 1, y0 - 1), columns, wy);
    }
};

// A: all sixteen terms. Weights are formed for the four pixels at once and
// then taken pixel by pixel: lanes are the four columns of one pixel there.
// The channels come from the tile's cache when all four neighbourhoods lie
// in it, from the source bytes otherwise.
template <class S>
struct CubicAGroup {
    PHOMAT_AVX2_INLINE static void Sample4(const RunFrame& f, CubicAState& state, __m256d x, __m256d y, uint8_t* out,
                                           uint32_t col) {
        using Portable = CubicSampler<S, InterpolationBicubicA>;
        const Group g = MakeGroup(x, y);
        if (!AllInside(f, g, kCubicFirst, kCubicLast)) return CubicBorder<S, CubicABorderPixel<S>>(f, g, out);
        KeptWeights& kept = state.columns[col % kCubicATile / 4];
        if (!kept.Hold(g.fx)) {
            // wx[i] lane k is the weight of column i of pixel k; kept transposed.
            __m256d wx[4];
            if (!UnitWeights(g.fx, wx)) return EachPortable<Portable>(f, g, out);
            StoreTransposed(wx, kept.w);
            _mm256_store_pd(kept.fractions, g.fx);
        }
        if (!state.rows.Hold(g.fy)) {
            __m256d wy[4];
            if (!UnitWeights(g.fy, wy)) return EachPortable<Portable>(f, g, out);
            for (int j = 0; j < 4; ++j) _mm256_store_pd(state.rows.w[j], wy[j]);
            _mm256_store_pd(state.rows.fractions, g.fy);
        }
        const double(&rows)[4][4] = state.rows.w;
        const __m256d columns[4] = {_mm256_load_pd(kept.w[0]), _mm256_load_pd(kept.w[1]), _mm256_load_pd(kept.w[2]),
                                    _mm256_load_pd(kept.w[3])};
        const ChannelCache& cache = state.cache;
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), IndexOf(f, g, -1, -1));
        // Neighbourhood columns x0 - 1 .. x0 + 2 within the cache's, same for rows.
        const __m128i inCache = _mm_and_si128(
            Within(_mm_sub_epi32(g.x0, _mm_set1_epi32(static_cast<int32_t>(cache.left))), 1, cache.width, 2),
            Within(_mm_sub_epi32(g.y0, _mm_set1_epi32(static_cast<int32_t>(cache.top))), 1, cache.height, 2));
        const bool cached = _mm_movemask_epi8(inCache) == 0xFFFF;
        alignas(16) int32_t x0[4];
        alignas(16) int32_t y0[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(x0), g.x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(y0), g.y0);
        if (cached && cache.gray) {
            // Every channel has red's terms: one sum, stored in all three.
            ColumnSums sums;
            for (int k = 0; k < 4; ++k) {
                const double* p =
                    cache.planes.data() + (y0[k] - 1 - cache.top) * cache.width + (x0[k] - 1 - cache.left);
                sums[k] = PlaneTerms(p, cache.width, columns[k], rows, k);
            }
            const __m128i gray = PixelSums(sums);
            return StoreGroup(f, out, PackWords(OpaqueAlpha(), gray, gray, gray));
        }
        for (int k = 0; k < 4; ++k) {
            if (!cached) {
                const double pixelRows[4] = {rows[0][k], rows[1][k], rows[2][k], rows[3][k]};
                StoreWord(out + 4 * k,
                          SourceTermsWord<S>(f, f.source + int64_t{index[k]} * S::kBytes, columns[k], pixelRows));
                continue;
            }
            __m128i r = _mm_setzero_si128();
            __m128i gr = r;
            __m128i b = r;
            const double* p = cache.planes.data() + (y0[k] - 1 - cache.top) * cache.width + (x0[k] - 1 - cache.left);
            for (int j = 0; j < 4; ++j, p += cache.width) {
                // A row weight below 1/256 leaves every term of the row 0.
                if (!(rows[j][k] >= 1.0 / 256)) continue;
                const __m256d rowWeight = _mm256_broadcast_sd(&rows[j][k]);
                r = _mm_add_epi32(r, ScaledTwice(_mm256_loadu_pd(p), columns[k], rowWeight));
                gr = _mm_add_epi32(gr, ScaledTwice(_mm256_loadu_pd(p + cache.plane), columns[k], rowWeight));
                b = _mm_add_epi32(b, ScaledTwice(_mm256_loadu_pd(p + 2 * cache.plane), columns[k], rowWeight));
            }
            StoreWord(out + 4 * k, WordOfSums(r, gr, b));
        }
    }
};

// ---- Loops -------------------------------------------------------------------

// One row segment, four destination pixels at a time; the mapped position
// of each lane is (m00 * col + m01 * row) + m02 as in the generic loop. The
// group sampler is also told the group's first column. The last pixels of a
// segment go through the portable sampler, which gives the same word.
template <class Vector, class Portable>
struct SegmentAvx2 {
    Vector vector;  // the group sampler, with what it keeps for the tile

    PHOMAT_AVX2 void Run(const RunFrame& frame, uint32_t row, uint32_t left, uint32_t right) const {
        // A copy whose address stays here: the stores into the destination
        // (bytes, which may alias anything) then cannot force the fields to
        // be read again for every group.
        const RunFrame f = frame;
        const double r = row;
        const double m01rScalar = f.m01 * r;
        const double m11rScalar = f.m11 * r;
        const __m256d m00 = Constant(f.m00);
        const __m256d m02 = Constant(f.m02);
        const __m256d m10 = Constant(f.m10);
        const __m256d m12 = Constant(f.m12);
        const __m256d m01r = Constant(m01rScalar);
        const __m256d m11r = Constant(m11rScalar);
        const __m256d four = Constant(4.0);
        uint8_t* out = f.destination + (uint64_t{row} * f.destinationWidth + left) * 4;
        const double first = left;
        __m256d c = _mm256_setr_pd(first, first + 1, first + 2, first + 3);
        uint32_t col = left;
        for (; right - col >= 4; col += 4, out += 16, c = _mm256_add_pd(c, four)) {
            const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m00, c), m01r), m02);
            const __m256d y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m10, c), m11r), m12);
            vector.Sample4(f, x, y, out, col);
        }
        for (; col < right; ++col, out += 4) {
            const double cs = col;
            const double x = (f.m00 * cs + m01rScalar) + f.m02;
            const double y = (f.m10 * cs + m11rScalar) + f.m12;
            StoreWord(out, Portable::Sample(frame, x, y));
        }
    }
};

// True when red, green and blue are equal in every pixel of the source
// rectangle (columns x0 .. x1 - 1, rows y0 .. y1 - 1).
template <class S>
PHOMAT_AVX2 bool IsGray(const RunFrame& f, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    for (int64_t r = y0; r < y1; ++r) {
        const uint8_t* p = SourceAt<S>(f, static_cast<int32_t>(x0), static_cast<int32_t>(r));
        // Red ^ green and green ^ blue, or-ed over the row.
        uint32_t differs = 0;
        for (int64_t c = x0; c < x1; ++c, p += S::kBytes) {
            const uint32_t word = S::Word(p);
            differs |= (word ^ (word >> 8)) & 0xFFFFu;
        }
        if (differs != 0) return false;
    }
    return true;
}

// Channel k (Pixel order: 1 red .. 3 blue) of the source rectangle as
// doubles into plane, row after row.
template <class S>
PHOMAT_AVX2 void FillPlane(const RunFrame& f, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int k, double* plane) {
    for (int64_t r = y0; r < y1; ++r) {
        const uint8_t* p = SourceAt<S>(f, static_cast<int32_t>(x0), static_cast<int32_t>(r));
        for (int64_t c = x0; c < x1; ++c, p += S::kBytes) *plane++ = WordChannel(S::Word(p), k);
    }
}

// Fills the cache with the source rectangle that the tile's samples read:
// the span of the mapped corners widened by the neighbourhood, clipped to the
// source. Groups that reach outside it (rounding of the mapping, a mapping
// that is not finite, or no cache) read the source bytes instead.
template <class S>
PHOMAT_AVX2 void FillCache(const RunFrame& f, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom,
                           ChannelCache& cache) {
    double xs[4], ys[4];
    const double cols[2] = {double(left), double(right - 1)};
    const double rowsAt[2] = {double(top), double(bottom - 1)};
    for (int i = 0; i < 4; ++i) {
        const double c = cols[i & 1];
        const double r = rowsAt[i >> 1];
        xs[i] = (f.m00 * c + f.m01 * r) + f.m02;
        ys[i] = (f.m10 * c + f.m11 * r) + f.m12;
    }
    const double xmin = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    const double xmax = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    const double ymin = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    const double ymax = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
    cache.width = 0;
    cache.height = 0;
    if (!(std::isfinite(xmin) && std::isfinite(xmax) && std::isfinite(ymin) && std::isfinite(ymax))) return;
    const double w = double(f.sourceWidth);
    const double h = double(f.sourceHeight);
    const int64_t x0 = static_cast<int64_t>(std::min(std::max(std::floor(xmin) - 3, 0.0), w));
    const int64_t x1 = static_cast<int64_t>(std::min(std::max(std::floor(xmax) + 4, 0.0), w));
    const int64_t y0 = static_cast<int64_t>(std::min(std::max(std::floor(ymin) - 3, 0.0), h));
    const int64_t y1 = static_cast<int64_t>(std::min(std::max(std::floor(ymax) + 4, 0.0), h));
    // A tile that shrinks a large area would convert more pixels than it
    // samples: no cache then.
    const int64_t samples = int64_t{right - left} * (bottom - top);
    if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) > 4 * samples) return;
    cache.left = x0;
    cache.top = y0;
    cache.width = x1 - x0;
    cache.height = y1 - y0;
    cache.plane = cache.width * cache.height;
    cache.gray = IsGray<S>(f, x0, x1, y0, y1);
    const int planes = cache.gray ? 1 : 3;
    if (cache.planes.size() < size_t(planes * cache.plane)) cache.planes.resize(size_t(planes * cache.plane));
    for (int k = 0; k < planes; ++k) FillPlane<S>(f, x0, x1, y0, y1, k + 1, cache.planes.data() + k * cache.plane);
}

// Cubic A's groups with the cache of the tile at hand.
template <class S>
struct CachedCubicAGroup {
    CubicAState* state;
    PHOMAT_AVX2_INLINE void Sample4(const RunFrame& f, __m256d x, __m256d y, uint8_t* out, uint32_t col) const {
        CubicAGroup<S>::Sample4(f, *state, x, y, out, col);
    }
};

// Cubic A in square tiles, each with its cache of converted channels: a
// source pixel is read by about sixteen samples, and converting it once
// saves the conversions of all but one.
template <class S>
void RunCubicAAvx2(const RunFrame& f) {
    using Portable = CubicSampler<S, InterpolationBicubicA>;
    CubicAState state;
    const SegmentAvx2<CachedCubicAGroup<S>, Portable> segment{{&state}};
    ForEachSegment<kCubicATile, kCubicATile>(
        f, segment, [&state](const RunFrame& frame, uint32_t left, uint32_t right, uint32_t top, uint32_t bottom) {
            FillCache<S>(frame, left, right, top, bottom, state.cache);
        });
}

template <class Vector, class Portable>
void RunRowsAvx2(const RunFrame& f) {
    ForEachSegment<128, 32>(f, SegmentAvx2<Vector, Portable>{});
}

// The loop of each method, by overload on the method tag.
template <class S>
void VectorRows(const RunFrame& f, PointMethod) {
    RunRowsAvx2<PointGroup<S>, PointSampler<S>>(f);
}
template <class S>
void VectorRows(const RunFrame& f, BilinearMethod) {
    RunRowsAvx2<BilinearGroup<S>, BilinearSampler<S>>(f);
}
// A cubic kernel by its properties: the inner terms alone where the outer
// piece cannot reach colour, all sixteen (the B-spline's loop) otherwise.
template <class S, class K, int kMethod>
void VectorRows(const RunFrame& f, CubicMethod<K, kMethod>) {
    using Kernel = typename CubicMethod<K, kMethod>::Kernel;
    if constexpr (Kernel::kOuterReachesColour) {
        static_assert(std::is_same_v<Kernel, CubicKernelA>, "the sixteen-term loop is the B-spline's");
        RunCubicAAvx2<S>(f);
    } else {
        using Portable = CubicSampler<S, K>;
        RunRowsAvx2<InnerCubicGroup<S, Portable, Kernel>, Portable>(f);
    }
}

}  // namespace

bool VectorLoopsUsable() { return __builtin_cpu_supports("avx2"); }

template <class S, class M>
void RunVector(const RunFrame& input) {
    RunFrame frame = input;
    frame.stream = uint64_t{frame.destinationWidth} * frame.destinationHeight * 4 >= kStreamBytes;
    VectorRows<S>(frame, M{});
    // Streaming stores are weakly ordered: drain them before anyone reads.
    _mm_sfence();
}

// Keep in step with the rows of kLoops in specialised_run.cpp that name a
// vector loop.
template void RunVector<I16Source, PointMethod>(const RunFrame&);
template void RunVector<RgbSource, PointMethod>(const RunFrame&);
template void RunVector<RgbSource, BilinearMethod>(const RunFrame&);
template void RunVector<RgbSource, CubicAMethod>(const RunFrame&);
template void RunVector<RgbSource, CubicBMethod>(const RunFrame&);
template void RunVector<RgbSource, CubicCMethod>(const RunFrame&);
template void RunVector<ArgbSource, PointMethod>(const RunFrame&);
template void RunVector<ArgbSource, BilinearMethod>(const RunFrame&);
template void RunVector<ArgbSource, CubicAMethod>(const RunFrame&);
template void RunVector<ArgbSource, CubicBMethod>(const RunFrame&);
template void RunVector<ArgbSource, CubicCMethod>(const RunFrame&);
template void RunVector<RgbaSource, PointMethod>(const RunFrame&);
template void RunVector<RgbaSource, BilinearMethod>(const RunFrame&);
template void RunVector<RgbaSource, CubicAMethod>(const RunFrame&);
template void RunVector<RgbaSource, CubicBMethod>(const RunFrame&);
template void RunVector<RgbaSource, CubicCMethod>(const RunFrame&);

#else

bool VectorLoopsUsable() { return false; }

#endif
