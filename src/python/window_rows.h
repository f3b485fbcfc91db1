#pragma once

#include <cstdint>
#include <type_traits>

#include "python/real_window.h"

// The loops over one row of samples that turn them into what the core
// reads: int16 values, or grays through a window. Each has a portable
// form here and, for the types that fill large pictures (int16, float,
// double), an AVX2 form in window_rows_avx2.cpp that gives the same values;
// the Row functions below choose one per call.

// Keeps the row's values as int16; false at the first that is no integer of
// int16's range (NaN included).
template <class T>
bool ConvertRowPortable(const T* in, int16_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const T v = in[i];
        if constexpr (std::is_floating_point_v<T>) {
            if (!(v >= T(-32768) && v <= T(32767))) return false;
        } else if constexpr (std::is_signed_v<T>) {
            if (v < -32768 || v > 32767) return false;
        } else {
            if (v > 32767u) return false;
        }
        const auto value = static_cast<int16_t>(v);
        if (static_cast<T>(value) != v) return false;  // a fraction; -0.0 is the integer 0
        out[i] = value;
    }
    return true;
}

// The gray of each value through the formula, stored as Out (int16 or byte).
template <class T, class Out>
void WindowRowPortable(const T* in, Out* out, int64_t count, const RealWindow& window) {
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<Out>(window.Gray(in[i]));
}

// The AVX2 forms (window_rows_avx2.cpp), for T int16_t, float and double;
// false when this processor or build has none, having done nothing.
template <class T>
bool ConvertRowAvx2(const T* in, int16_t* out, int64_t count, bool& exact);
template <class T, class Out>
bool WindowRowAvx2(const T* in, Out* out, int64_t count, const RealWindow& window);

template <class T>
inline constexpr bool kHasAvx2Row = std::is_same_v<T, int16_t> || std::is_same_v<T, float> || std::is_same_v<T, double>;

template <class T>
bool ConvertRow(const T* in, int16_t* out, int64_t count) {
    if constexpr (kHasAvx2Row<T> && !std::is_same_v<T, int16_t>) {
        bool exact = false;
        if (ConvertRowAvx2(in, out, count, exact)) return exact;
    }
    return ConvertRowPortable(in, out, count);
}

template <class T, class Out>
void WindowRow(const T* in, Out* out, int64_t count, const RealWindow& window) {
    if constexpr (kHasAvx2Row<T>) {
        if (WindowRowAvx2(in, out, count, window)) return;
    }
    WindowRowPortable(in, out, count, window);
}
