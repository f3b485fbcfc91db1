/*
 * Resamples int16 pictures to int16 values without a gray table. ResampleI16 packs the mapping and
 * sizes into a RunFrame and picks the kernel once by method; Walk then goes over the destination
 * in tiles, and ValueSegment computes each pixel's source position and stores what the kernel
 * returns there.
 */
#include "python/resample_i16.h"

#include "interpolation/bicubic.h"
#include "pipeline/specialised_kernels.h"

namespace {

struct PointValues {
    static int16_t At(const RunFrame& f, double x, double y) { return PointValue(f, x, y); }
};
struct BilinearValues {
    static int16_t At(const RunFrame& f, double x, double y) { return BilinearValue(f, x, y); }
};
template <class K>
struct CubicValues {
    static int16_t At(const RunFrame& f, double x, double y) { return CubicValue<K>(f, x, y); }
};

// One row segment, the position formed as the core's portable segment forms it.
template <class Values>
struct ValueSegment {
    int16_t* out;
    int64_t outRowStride;
    void Run(const RunFrame& f, uint32_t row, uint32_t left, uint32_t right) const {
        const double r = row;
        const double m01r = f.m01 * r;
        const double m11r = f.m11 * r;
        // Columns count from the row's start, not from the segment's: a segment with left = 128
        // writes from at[128] on.
        int16_t* at = out + row * outRowStride;
        for (uint32_t col = left; col < right; ++col) {
            const double c = col;
            // The order of the additions is part of the result, since another grouping could round
            // differently and move a sample across a pixel boundary.
            at[col] = Values::At(f, (f.m00 * c + m01r) + f.m02, (f.m10 * c + m11r) + f.m12);
        }
    }
};

template <class Values>
void Walk(const RunFrame& f, int16_t* out, int64_t outRowStride) {
    // The core's tiles, for a turned picture's source reads.
    ForEachSegment<128, 32>(f, ValueSegment<Values>{out, outRowStride});
}

}  // namespace

bool ResampleI16(const int16_t* source, uint32_t sourceWidth, uint32_t sourceHeight, const Matrix3& mapping, int method,
                 int16_t* out, uint32_t width, uint32_t height, int64_t outRowStride) {
    // Fields not set below stay zero.
    RunFrame f{};
    f.m00 = mapping[0][0];
    f.m01 = mapping[0][1];
    f.m02 = mapping[0][2];
    f.m10 = mapping[1][0];
    f.m11 = mapping[1][1];
    f.m12 = mapping[1][2];
    f.source = reinterpret_cast<const uint8_t*>(source);
    f.sourceWidth = sourceWidth;
    f.sourceHeight = sourceHeight;
    f.destinationWidth = width;
    f.destinationHeight = height;
    switch (method) {
    case kInterpolationPoint: Walk<PointValues>(f, out, outRowStride); return true;
    case kInterpolationBilinear: Walk<BilinearValues>(f, out, outRowStride); return true;
    case kInterpolationBicubicA: Walk<CubicValues<InterpolationBicubicA>>(f, out, outRowStride); return true;
    case kInterpolationBicubicB: Walk<CubicValues<InterpolationBicubicB>>(f, out, outRowStride); return true;
    case kInterpolationBicubicC: Walk<CubicValues<InterpolationBicubicC>>(f, out, outRowStride); return true;
    // An unknown method returns before any walk, so out is left as it was.
    default: return false;
    }
}
