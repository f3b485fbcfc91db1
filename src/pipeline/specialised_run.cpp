#include "pipeline/specialised_run.h"

#include <cstdint>
#include <limits>
#include <typeinfo>

#include "interpolation/bicubic.h"
#include "pipeline/specialised_kernels.h"

namespace {

// Row-major over the destination, as the generic loop. The mapped position
// is the same expression, (m00 * col + m01 * row) + m02, with m01 * row
// formed once per row: the same value, not a reordering.
template <class Sampler>
void RunRows(const RunFrame& f) {
    for (uint32_t row = 0; row < f.destinationHeight; ++row) {
        const double r = row;
        const double m01r = f.m01 * r;
        const double m11r = f.m11 * r;
        uint8_t* out = f.destination + uint64_t{row} * f.destinationWidth * 4;
        for (uint32_t col = 0; col < f.destinationWidth; ++col, out += 4) {
            const double c = col;
            const double x = (f.m00 * c + m01r) + f.m02;
            const double y = (f.m10 * c + m11r) + f.m12;
            StoreWord(out, Sampler::Sample(f, x, y));
        }
    }
}

template <class S>
void RunPortable(const RunFrame& f, MethodKind method) {
    switch (method) {
    case MethodKind::kPoint: RunRows<PointSampler<S>>(f); break;
    case MethodKind::kBilinear: RunRows<BilinearSampler<S>>(f); break;
    case MethodKind::kCubicA: RunRows<CubicSampler<S, InterpolationBicubicA>>(f); break;
    case MethodKind::kCubicB: RunRows<CubicSampler<S, InterpolationBicubicB>>(f); break;
    case MethodKind::kCubicC: RunRows<CubicSampler<S, InterpolationBicubicC>>(f); break;
    }
}

// Only the exact classes qualify: a subclass could change what Get returns.
bool MethodOf(const Interpolation& interpolation, MethodKind& method) {
    const std::type_info& type = typeid(interpolation);
    if (type == typeid(InterpolationPoint)) {
        method = MethodKind::kPoint;
    } else if (type == typeid(InterpolationBilinear)) {
        method = MethodKind::kBilinear;
    } else if (type == typeid(InterpolationBicubicA)) {
        method = MethodKind::kCubicA;
    } else if (type == typeid(InterpolationBicubicB)) {
        method = MethodKind::kCubicB;
    } else if (type == typeid(InterpolationBicubicC)) {
        method = MethodKind::kCubicC;
    } else {
        return false;
    }
    return true;
}

bool SourceKindOf(const PixelAccessor& accessor, SourceKind& kind) {
    const std::type_info& type = typeid(accessor);
    if (type == typeid(PixelAccessorI16)) {
        kind = SourceKind::kI16;
    } else if (type == typeid(PixelAccessorRGB)) {
        kind = SourceKind::kRgb;
    } else if (type == typeid(PixelAccessorARGB)) {
        kind = SourceKind::kArgb;
    } else {
        return false;
    }
    return true;
}

// Every inside position passes the accessor's buffer check exactly when the
// buffer holds width x height pixels; the loops rely on it and on sizes that
// fit signed 32-bit indices.
bool WhollyAddressable(const PixelAccessor& accessor) {
    constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
    return accessor.GetImage() != nullptr && uint64_t{accessor.Count()} == uint64_t{accessor.Width()} * accessor.Height() &&
           accessor.Width() <= kMax && accessor.Height() <= kMax;
}

}  // namespace

bool RunSpecialised(const Matrix3& mapping, const Interpolation& interpolation, const Lut& lut,
                    const PixelAccessor& sourceAccessor, const PixelAccessor& destinationAccessor,
                    Image& destination, bool allowVector) {
    MethodKind method;
    SourceKind source;
    if (!MethodOf(interpolation, method) || !SourceKindOf(sourceAccessor, source)) return false;
    if (interpolation.Accessor() != &sourceAccessor) return false;
    if (typeid(destinationAccessor) != typeid(PixelAccessorARGB) || destinationAccessor.GetImage() != &destination)
        return false;
    if (!WhollyAddressable(sourceAccessor) || !WhollyAddressable(destinationAccessor)) return false;

    RunFrame frame;
    frame.m00 = mapping[0][0];
    frame.m01 = mapping[0][1];
    frame.m02 = mapping[0][2];
    frame.m10 = mapping[1][0];
    frame.m11 = mapping[1][1];
    frame.m12 = mapping[1][2];
    frame.source = sourceAccessor.GetImage()->Data();
    frame.sourceWidth = sourceAccessor.Width();
    frame.sourceHeight = sourceAccessor.Height();
    frame.destination = destination.Data();
    frame.destinationWidth = destinationAccessor.Width();
    frame.destinationHeight = destinationAccessor.Height();
    frame.lut = &lut;
    if (source == SourceKind::kI16) {
        for (int gray = 0; gray < 256; ++gray) frame.grayWords[gray] = GrayWordOf(lut, gray);
    }

    if (allowVector && RunAvx2(frame, source, method)) return true;
    switch (source) {
    case SourceKind::kI16: RunPortable<I16Source>(frame, method); break;
    case SourceKind::kRgb: RunPortable<RgbSource>(frame, method); break;
    case SourceKind::kArgb: RunPortable<ArgbSource>(frame, method); break;
    }
    return true;
}
