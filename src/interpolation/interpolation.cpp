/*
 * Samples a source image at a real position, either at the nearest pixel or as a weighted mix of
 * four neighbours. Both forms need an accessor set beforehand; without one they report an error
 * and return a default Pixel.
 */
#include "interpolation/interpolation.h"

Pixel InterpolationPoint::Get(double x, double y) const {
    ScopeTrace trace("InterpolationPoint::Get", false);
    if (!accessor_) {
        trace.Error("accessor is null.\n");
        return Pixel();
    }
    return PointSample(x, y);
}

Pixel InterpolationBilinear::Get(double x, double y) const {
    ScopeTrace trace("InterpolationBilinear::Get", false);
    if (!accessor_) {
        trace.Error("accessor is null.\n");
        return Pixel();
    }
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    // Column x0 + 1 must exist too: with width 4, x = 3.0 already takes the point sample.
    if (!NeighbourhoodInside(*accessor_, x0, y0, 0, 1)) return PointSample(x, y);

    const Pixel p00 = accessor_->Get(x0, y0);
    const Pixel p10 = accessor_->Get(x0 + 1, y0);
    const Pixel p11 = accessor_->Get(x0 + 1, y0 + 1);
    const Pixel p01 = accessor_->Get(x0, y0 + 1);
    // At x = 2.25, y = 3.5 the weights are p00 0.375, p10 0.125, p01 0.375 and p11 0.125, sum 1.
    const double fx = x - x0;
    const double gx = 1 - fx;
    const double fy = y - y0;
    const double gy = 1 - fy;
    const Pixel t10 = p10 * (fx * gy);
    const Pixel t00 = p00 * (gx * gy);
    const Pixel t01 = p01 * (gx * fy);
    const Pixel t11 = p11 * (fx * fy);
    // The running total stays the left operand: the alpha of P11 survives.
    return ((t11 + t01) + t00) + t10;
}
