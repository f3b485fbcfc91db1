#include "geometry/affine.h"

#include <cmath>
#include <cstdint>

#include "diag/scope_trace.h"
#include "image/image.h"

namespace {

// Hook for dumping a matrix while tracing; this build prints nothing.
void DumpMatrix(const Matrix3&) {}

}  // namespace

Affine::Affine() { MatrixIdentity(matrix_); }

Affine::~Affine() { ScopeTrace trace("Affine::~Affine", true); }

void Affine::Load(const Image& destination, const Image& source) {
    ScopeTrace trace("Affine::Load", true);
    if (scale_ < 0 || scale_ > 1000) trace.Error("scale value may be wrong.");

    const double sw2 = static_cast<double>(source.Width()) / 2.0;
    const double sh2 = static_cast<double>(source.Height()) / 2.0;
    const double dw2 = static_cast<double>(destination.Width()) / 2.0;
    const double dh2 = static_cast<double>(destination.Height()) / 2.0;

    // Each factor joins on the right, so a destination position is first
    // centred, then mirrored, turned back, unscaled, unpanned and placed
    // relative to the source centre. A scale of 0 gives non-finite elements;
    // the transform command refuses it before any pixel is mapped.
    Matrix3 m = MatrixMultiply(MatrixTranslation(sw2, sh2), MatrixTranslation(-xpan_, -ypan_));
    m = MatrixMultiply(m, MatrixScale(1.0 / scale_));
    m = MatrixMultiply(m, MatrixRotation(-angle_));
    m = MatrixMultiply(m, MatrixMirror(hmirror_, vmirror_));
    m = MatrixMultiply(m, MatrixTranslation(-dw2, -dh2));
    MatrixCopy(matrix_, m);
}

void Affine::Transform(Point2D point, Point2D& out) const {
    ScopeTrace trace("Affine::Transform", false);
    const double x = point.X();
    const double y = point.Y();
    const double ox = (matrix_[0][0] * x + matrix_[0][1] * y) + matrix_[0][2];
    const double oy = (matrix_[1][0] * x + matrix_[1][1] * y) + matrix_[1][2];
    if (std::isnan(ox) || std::isnan(oy)) {
        DumpMatrix(matrix_);
        trace.Debug("x=%f, y=%f\n", x, y);
        trace.Debug("0x%x: scale %f, angle %f\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), scale_,
                    angle_);
        trace.Error("x or y are not number. x=%f y=%f\n", ox, oy);
    }
    out.SetX(ox);
    out.SetY(oy);
}
