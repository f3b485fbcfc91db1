// Gray bytes of consecutive I16 samples, eight at a time with AVX2: the
// table lookup of the portable loop replaced by the arithmetic that filled
// the table. Keep in step with Lut::Load's ramp: the gray of a sample on it
// is the double product step * (v - first), 255 above 255, truncated.

#include "pipeline/specialised_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

__attribute__((target("avx2"))) void GrayRunAvx2(const uint8_t* in, uint8_t* out, uint32_t count,
                                                 const WindowRamp& ramp, const uint8_t* grays) {
    const __m256i first = _mm256_set1_epi32(ramp.first);
    const __m256i lastOnRamp = _mm256_set1_epi32(ramp.end - 1);
    const __m256d step = _mm256_set1_pd(ramp.step);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d top = _mm256_set1_pd(255.0);
    const __m128i white = _mm_set1_epi16(255);
    uint32_t i = 0;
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
