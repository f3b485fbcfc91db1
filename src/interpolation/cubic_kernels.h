#pragma once

// The three cubic kernels, each written once. A kernel's two pieces are
// templates over a number type whose operators are single IEEE operations
// taken in the written order: double for the per-pixel path and the portable
// loops, a vector of four doubles (GCC's vector operators on __m256d) for the
// AVX2 loops, so that every path forms the same weights bit for bit. Integer
// constants are written as doubles; for double that is the conversion the
// int would get. Beside each kernel: its support and whether its outer piece
// can reach a colour term. Values go by reference: a 256-bit vector passed
// or returned by value would need AVX in these (baseline) functions, which
// are always inlined into the loops that use them.

#define PHOMAT_KERNEL_INLINE __attribute__((always_inline)) inline

// The kernels are 0 from distance 2 on: a sample needs the columns (and
// rows) x0 + kCubicFirst .. x0 + kCubicLast, a 4 x 4 neighbourhood.
inline constexpr int kCubicSupport = 2;
inline constexpr int kCubicFirst = 1 - kCubicSupport;
inline constexpr int kCubicLast = kCubicSupport;

// Cubic B-spline (cubic-a): smooths, does not interpolate.
struct CubicKernelA {
    // The outer piece reaches 1/6, so all sixteen terms count.
    static constexpr bool kOuterReachesColour = true;
    template <class T>
    PHOMAT_KERNEL_INLINE static void Inner(const T& t, T& w) {  // 0 <= t < 1
        const T t2 = t * t;
        const T t3 = t * t2;
        w = ((3.0 * t3 - 6.0 * t2) + 4.0) / 6.0;
    }
    template <class T>
    PHOMAT_KERNEL_INLINE static void Outer(const T& t, T& w) {  // 1 <= t < 2
        const T t2 = t * t;
        const T t3 = t * t2;
        w = (((-t3 + 6.0 * t2) - 12.0 * t) + 8.0) / 6.0;
    }
};

// Cubic convolution, parameter -0.5 (cubic-b): interpolates.
struct CubicKernelB {
    // The outer piece, -(t - 1)(t - 2)^2 / 2, is at most 0 on [1, 2] and in
    // doubles stays below 1e-13: below the 1/256 a weight needs to leave a
    // scaled channel (at most 255) above 0. For colour only the inner 2 x 2
    // terms count.
    static constexpr bool kOuterReachesColour = false;
    template <class T>
    PHOMAT_KERNEL_INLINE static void Inner(const T& t, T& w) {
        const T t2 = t * t;
        const T t3 = t * t2;
        w = (1.5 * t3 - 2.5 * t2) + 1.0;
    }
    template <class T>
    PHOMAT_KERNEL_INLINE static void Outer(const T& t, T& w) {
        const T t2 = t * t;
        const T t3 = t * t2;
        w = ((-0.5 * t3 + 2.5 * t2) - 4.0 * t) + 2.0;
    }
};

// Cubic convolution, parameter -1 (cubic-c): interpolates and sharpens.
struct CubicKernelC {
    static constexpr double kA = -1.0;
    // The outer piece, -(t - 1)(t - 2)^2: as for B, never above 1e-13.
    static constexpr bool kOuterReachesColour = false;
    template <class T>
    PHOMAT_KERNEL_INLINE static void Inner(const T& t, T& w) {
        const T t2 = t * t;
        const T t3 = t * t2;
        w = ((kA + 2) * t3 - (kA + 3) * t2) + 1.0;
    }
    template <class T>
    PHOMAT_KERNEL_INLINE static void Outer(const T& t, T& w) {
        const T t2 = t * t;
        const T t3 = t * t2;
        w = ((kA * t3 - (5 * kA) * t2) + (8 * kA) * t) - 4 * kA;
    }
};

// The weight of kernel K at distance t: the inner piece on [0, 1), the outer
// on [1, 2], 0 elsewhere and for NaN. At 2 each outer piece above is exactly
// +0, the value beyond it, so whether 2 counts as inside changes no weight.
template <class K>
double CubicWeight(double t) {
    double w = 0.0;
    if (t >= 0 && t < 1) {
        K::Inner(t, w);
    } else if (t >= 1 && t <= 2) {
        K::Outer(t, w);
    }
    return w;
}
