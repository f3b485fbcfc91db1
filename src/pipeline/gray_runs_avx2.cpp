// Gray bytes of consecutive I16 samples with AVX2: the table lookup of the
// portable loop replaced by the arithmetic that filled the table. Keep in
// step with Lut::Load's ramp: the gray of a sample on it is the double
// product step * (v - first), 255 above 255, truncated; where Load found the
// ramp's integer form, that form, 32 samples at a time in 16-bit lanes.

#include "pipeline/specialised_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

namespace {

// Sixteen grays of the integer ramp (RampGrayOfMultiplier and the lowered
// entries), in 16-bit lanes. x * m / 2^32 is taken in 16-bit pieces: with
// m = h 2^16 + l, floor(x m / 2^32) = floor((x h + floor(x l / 2^16)) / 2^16),
// the high half of x h plus the carry out of its low half.
struct IntegerRamp {
    __m256i bias, first, lastOnRamp, high, low, one, white;
    __m256i lowered[WindowRamp::kMaxLowered];
    int loweredCount;

    __attribute__((target("avx2"))) explicit IntegerRamp(const WindowRamp& ramp)
        : bias(_mm256_set1_epi16(static_cast<int16_t>(0x8000))),
          first(_mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(ramp.first + 32768)))),
          lastOnRamp(_mm256_set1_epi16(static_cast<int16_t>(ramp.end - 1))),
          high(_mm256_set1_epi16(static_cast<int16_t>(ramp.multiplier >> 16))),
          low(_mm256_set1_epi16(static_cast<int16_t>(ramp.multiplier & 0xFFFF))),
          one(_mm256_set1_epi16(1)),
          white(_mm256_set1_epi16(255)),
          lowered(),
          loweredCount(ramp.loweredCount) {
        for (int k = 0; k < loweredCount; ++k) lowered[k] = _mm256_set1_epi16(static_cast<int16_t>(ramp.lowered[k]));
    }

    __attribute__((target("avx2"))) __m256i Grays(const uint8_t* in) const {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        // x = v - first as unsigned 16 bits, 0 below the ramp (whose gray is 0).
        const __m256i x = _mm256_subs_epu16(_mm256_xor_si256(v, bias), first);
        const __m256i productHigh = _mm256_mulhi_epu16(x, high);
        const __m256i productLow = _mm256_mullo_epi16(x, high);
        const __m256i sum = _mm256_add_epi16(productLow, _mm256_mulhi_epu16(x, low));
        const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(sum, productLow), sum);  // all ones or 0
        __m256i gray = _mm256_add_epi16(_mm256_add_epi16(productHigh, one), noCarry);
        for (int k = 0; k < loweredCount; ++k) gray = _mm256_add_epi16(gray, _mm256_cmpeq_epi16(x, lowered[k]));
        // Above the ramp all ones, which the clamp makes white.
        gray = _mm256_or_si256(gray, _mm256_cmpgt_epi16(v, lastOnRamp));
        return _mm256_min_epu16(gray, white);
    }
};

__attribute__((target("avx2"))) uint32_t IntegerGroups(const uint8_t* in, uint8_t* out, uint32_t count,
                                                       const WindowRamp& ramp) {
    const IntegerRamp integer(ramp);
    uint32_t i = 0;
    for (; count - i >= 32; i += 32) {
        const __m256i grays = _mm256_packus_epi16(integer.Grays(in + 2 * i), integer.Grays(in + 2 * i + 32));
        // packus interleaves the two inputs by 128-bit lane.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(grays, 0xD8));
    }
    return i;
}

}  // namespace

__attribute__((target("avx2"))) void GrayRunAvx2(const uint8_t* in, uint8_t* out, uint32_t count,
                                                 const WindowRamp& ramp, const uint8_t* grays) {
    uint32_t i = ramp.multiplier != 0 ? IntegerGroups(in, out, count, ramp) : 0;
    const __m256i first = _mm256_set1_epi32(ramp.first);
    const __m256i lastOnRamp = _mm256_set1_epi32(ramp.end - 1);
    const __m256d step = _mm256_set1_pd(ramp.step);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d top = _mm256_set1_pd(255.0);
    const __m128i white = _mm_set1_epi16(255);
    for (; count - i >= 8; i += 8) {
        const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
        // v - first is exact in 32 bits and as a double; a sample below the
        // ramp has a negative product, which the clamp at 0 makes 0.
        const __m256i x = _mm256_sub_epi32(v, first);
        const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(x));
        const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1));
        const __m128i grayLow = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(step, low), zero), top));
        const __m128i grayHigh =
            _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(step, high), zero), top));
        const __m256i above = _mm256_cmpgt_epi32(v, lastOnRamp);
        const __m128i above16 = _mm_packs_epi32(_mm256_castsi256_si128(above), _mm256_extracti128_si256(above, 1));
        const __m128i gray16 = _mm_blendv_epi8(_mm_packs_epi32(grayLow, grayHigh), white, above16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(gray16, gray16));
    }
    I16GrayRuns{grays}.Run(in + 2 * i, out + i, count - i);
}

#else

void GrayRunAvx2(const uint8_t* in, uint8_t* out, uint32_t count, const WindowRamp&, const uint8_t* grays) {
    I16GrayRuns{grays}.Run(in, out, count);
}

#endif
