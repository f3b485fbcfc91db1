#pragma once

#include "interpolation/cubic_kernels.h"
#include "interpolation/interpolation.h"

// 4 x 4 neighbourhood weighted by a cubic kernel along each axis; point sample
// where the neighbourhood leaves the source. The kernels differ only in Weight.
class InterpolationBicubic : public Interpolation {
public:
    Pixel Get(double x, double y) const override;
    // Kernel value for a sample at distance t along one axis; 0 outside its support.
    virtual double Weight(double t) const = 0;

protected:
    using Interpolation::Interpolation;
};

// Cubic B-spline: smooths, does not interpolate.
class InterpolationBicubicA final : public InterpolationBicubic {
public:
    InterpolationBicubicA() : InterpolationBicubic(kInterpolationBicubicA) {}
    using KernelPieces = CubicKernelA;  // its formula, in cubic_kernels.h
    double Weight(double t) const override { return Kernel(t); }
    static double Kernel(double t);
};

// Cubic convolution, parameter -0.5 (Catmull-Rom): interpolates.
class InterpolationBicubicB final : public InterpolationBicubic {
public:
    InterpolationBicubicB() : InterpolationBicubic(kInterpolationBicubicB) {}
    using KernelPieces = CubicKernelB;  // its formula, in cubic_kernels.h
    double Weight(double t) const override { return Kernel(t); }
    static double Kernel(double t);
};

// Cubic convolution, parameter -1: interpolates and sharpens.
class InterpolationBicubicC final : public InterpolationBicubic {
public:
    InterpolationBicubicC() : InterpolationBicubic(kInterpolationBicubicC) {}
    using KernelPieces = CubicKernelC;  // its formula, in cubic_kernels.h
    double Weight(double t) const override { return Kernel(t); }
    static double Kernel(double t);
};
