// The AVX2 forms of the row loops of window_rows.h: the same IEEE
// operations on four doubles at a time, so the same values as the portable
// loops. Compiled for AVX2 function by function and used only where the
// processor has it.

#include "python/window_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include "pipeline/specialised_kernels.h"

namespace {

// Four grays as int32, as RealWindow::Gray forms each: the clamps are
// minpd / maxpd, whose operand order gives the scalar ternaries' answer for
// NaN, and the two tests select 255 and 0 before the truncation.
__attribute__((target("avx2"))) __m128i Grays4(__m256d v, const RealWindow& window) {
    const __m256d lower = _mm256_set1_pd(window.Lower());
    const __m256d q = _mm256_mul_pd(_mm256_set1_pd(window.Step()), _mm256_sub_pd(v, lower));
    const __m256d white = _mm256_set1_pd(255.0);
    __m256d clamped = _mm256_max_pd(_mm256_min_pd(q, white), _mm256_setzero_pd());
    clamped = _mm256_blendv_pd(white, clamped, _mm256_cmp_pd(v, _mm256_set1_pd(window.Upper()), _CMP_LT_OQ));
    clamped = _mm256_and_pd(clamped, _mm256_cmp_pd(v, lower, _CMP_GE_OQ));
    return _mm256_cvttpd_epi32(clamped);
}

// Eight values of a row as two groups of four doubles.
__attribute__((target("avx2"))) void Load8(const int16_t* in, __m256d& low, __m256d& high) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
    high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) void Load8(const float* in, __m256d& low, __m256d& high) {
    const __m256 v = _mm256_loadu_ps(in);
    low = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
    high = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx2"))) void Load8(const double* in, __m256d& low, __m256d& high) {
    low = _mm256_loadu_pd(in);
    high = _mm256_loadu_pd(in + 4);
}

__attribute__((target("avx2"))) void Store8(int16_t* out, __m128i values) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
}

__attribute__((target("avx2"))) void Store8(uint8_t* out, __m128i values) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(values, values));
}

template <class T, class Out>
__attribute__((target("avx2"))) void WindowRows8(const T* in, Out* out, int64_t count, const RealWindow& window) {
    int64_t i = 0;
    for (; count - i >= 8; i += 8) {
        __m256d low, high;
        Load8(in + i, low, high);
        Store8(out + i, _mm_packs_epi32(Grays4(low, window), Grays4(high, window)));
    }
    WindowRowPortable(in + i, out + i, count - i, window);
}

// Four doubles as int32 when each is an integer of int16's range (the
// portable test), with a mask of the lanes that pass.
__attribute__((target("avx2"))) __m128i Integers4(__m256d v, int& passed) {
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(-32768.0), _CMP_GE_OQ),
                                          _mm256_cmp_pd(v, _mm256_set1_pd(32767.0), _CMP_LE_OQ));
    const __m256d safe = _mm256_and_pd(v, inRange);  // no conversion of what lies outside
    const __m128i integers = _mm256_cvttpd_epi32(safe);
    const __m256d back = _mm256_cvtepi32_pd(integers);
    passed = _mm256_movemask_pd(_mm256_and_pd(inRange, _mm256_cmp_pd(back, v, _CMP_EQ_OQ)));
    return integers;
}

// Eight floats as int16 when each is an integer of int16's range, tested in
// float as the portable loop tests them; false when one is not.
__attribute__((target("avx2"))) bool Integers8(const float* in, int16_t* out) {
    const __m256 v = _mm256_loadu_ps(in);
    const __m256 inRange = _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(-32768.0f), _CMP_GE_OQ),
                                         _mm256_cmp_ps(v, _mm256_set1_ps(32767.0f), _CMP_LE_OQ));
    const __m256i integers = _mm256_cvttps_epi32(_mm256_and_ps(v, inRange));
    const __m256 back = _mm256_cvtepi32_ps(integers);  // exact: |integer| <= 2^15
    if (_mm256_movemask_ps(_mm256_and_ps(inRange, _mm256_cmp_ps(back, v, _CMP_EQ_OQ))) != 0xFF) return false;
    Store8(out, _mm_packs_epi32(_mm256_castsi256_si128(integers), _mm256_extracti128_si256(integers, 1)));
    return true;
}

__attribute__((target("avx2"))) bool Integers8(const double* in, int16_t* out) {
    int passedLow = 0, passedHigh = 0;
    const __m128i low = Integers4(_mm256_loadu_pd(in), passedLow);
    const __m128i high = Integers4(_mm256_loadu_pd(in + 4), passedHigh);
    if ((passedLow & passedHigh) != 0xF) return false;
    Store8(out, _mm_packs_epi32(low, high));
    return true;
}

template <class T>
__attribute__((target("avx2"))) bool ConvertRows8(const T* in, int16_t* out, int64_t count) {
    int64_t i = 0;
    for (; count - i >= 8; i += 8) {
        if (!Integers8(in + i, out + i)) return false;
    }
    return ConvertRowPortable(in + i, out + i, count - i);
}

}  // namespace

template <class T>
bool ConvertRowAvx2(const T* in, int16_t* out, int64_t count, bool& exact) {
    if (!VectorLoopsUsable()) return false;
    exact = ConvertRows8(in, out, count);
    return true;
}

template <class T, class Out>
bool WindowRowAvx2(const T* in, Out* out, int64_t count, const RealWindow& window) {
    if (!VectorLoopsUsable()) return false;
    WindowRows8(in, out, count, window);
    return true;
}

#else

template <class T>
bool ConvertRowAvx2(const T*, int16_t*, int64_t, bool&) {
    return false;
}

template <class T, class Out>
bool WindowRowAvx2(const T*, Out*, int64_t, const RealWindow&) {
    return false;
}

#endif

template bool ConvertRowAvx2<float>(const float*, int16_t*, int64_t, bool&);
template bool ConvertRowAvx2<double>(const double*, int16_t*, int64_t, bool&);
template bool WindowRowAvx2<int16_t, int16_t>(const int16_t*, int16_t*, int64_t, const RealWindow&);
template bool WindowRowAvx2<int16_t, uint8_t>(const int16_t*, uint8_t*, int64_t, const RealWindow&);
template bool WindowRowAvx2<float, int16_t>(const float*, int16_t*, int64_t, const RealWindow&);
template bool WindowRowAvx2<float, uint8_t>(const float*, uint8_t*, int64_t, const RealWindow&);
template bool WindowRowAvx2<double, int16_t>(const double*, int16_t*, int64_t, const RealWindow&);
template bool WindowRowAvx2<double, uint8_t>(const double*, uint8_t*, int64_t, const RealWindow&);
