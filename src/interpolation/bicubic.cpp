#include "interpolation/bicubic.h"

#include "interpolation/cubic_kernels.h"

Pixel InterpolationBicubic::Get(double x, double y) const {
    ScopeTrace trace("InterpolatinBicubic::Get", false);  // spelled as always (doc/design.md)
    if (!accessor_) {
        trace.Error("accessor is null.\n");
        return Pixel();
    }
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!NeighbourhoodInside(*accessor_, x0, y0, kCubicFirst, kCubicLast)) return PointSample(x, y);

    const double fx = x - x0;
    const double fy = y - y0;
    // Distances to the four columns and rows; the far ones are formed from
    // 1 - f so that they match the near ones bit for bit.
    const double d[4] = {fx + 1, fx, 1 - fx, (1 - fx) + 1};
    const double e[4] = {fy + 1, fy, 1 - fy, (1 - fy) + 1};
    // Weight depends on its argument alone: eight evaluations serve all sixteen terms.
    double wx[4];
    double wy[4];
    for (int k = 0; k < 4; ++k) {
        wx[k] = Weight(d[k]);
        wy[k] = Weight(e[k]);
    }

    Pixel samples[4][4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) samples[j][i] = accessor_->Get(x0 + i - 1, y0 + j - 1);

    Pixel sum(static_cast<PixelFormat>(samples[0][0].Format()));
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // Two scalings, each clamped and truncated; wx * wy is never formed.
            // A colour term with a negative weight is 0, so cubic-b and -c lift
            // flat colour (kept on purpose, doc/design.md).
            sum += (samples[j][i] * wx[i]) * wy[j];
        }
    }
    return sum;
}

double InterpolationBicubicA::Kernel(double t) { return CubicWeight<CubicKernelA>(t); }
double InterpolationBicubicB::Kernel(double t) { return CubicWeight<CubicKernelB>(t); }
double InterpolationBicubicC::Kernel(double t) { return CubicWeight<CubicKernelC>(t); }
