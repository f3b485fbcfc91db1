#include "interpolation/bicubic.h"

Pixel InterpolationBicubic::Get(double x, double y) const {
    ScopeTrace trace("InterpolatinBicubic::Get", false);
    if (!accessor_) {
        trace.Error("accessor is null.\n");
        return Pixel();
    }
    const int32_t x0 = TruncateToIndex(x);
    const int32_t y0 = TruncateToIndex(y);
    if (!NeighbourhoodInside(*accessor_, x0, y0, -1, 2)) return PointSample(x, y);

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
            sum += (samples[j][i] * wx[i]) * wy[j];
        }
    }
    return sum;
}

double InterpolationBicubicA::Kernel(double t) {
    const double t2 = t * t;
    const double t3 = t * t2;
    if (t >= 0 && t < 1) return ((3 * t3 - 6 * t2) + 4) / 6;
    if (t >= 1 && t < 2) return (((-t3 + 6 * t2) - 12 * t) + 8) / 6;
    return 0.0;
}

double InterpolationBicubicB::Kernel(double t) {
    const double t2 = t * t;
    const double t3 = t * t2;
    if (t >= 0 && t < 1) return (1.5 * t3 - 2.5 * t2) + 1;
    if (t >= 1 && t < 2) return ((-0.5 * t3 + 2.5 * t2) - 4 * t) + 2;
    return 0.0;
}

double InterpolationBicubicC::Kernel(double t) {
    constexpr double k = -1.0;
    const double t2 = t * t;
    const double t3 = t * t2;
    if (t >= 0 && t < 1) return ((k + 2) * t3 - (k + 3) * t2) + 1;
    // The outer piece includes t = 2, where it is exactly 0.
    if (t >= 1 && t <= 2) return ((k * t3 - (5 * k) * t2) + (8 * k) * t) - 4 * k;
    return 0.0;
}
