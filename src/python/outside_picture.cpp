#include "python/outside_picture.h"

#include <algorithm>
#include <cstring>

#include "image/pixel_layout.h"

namespace {

// Where the columns of one row that sample inside the picture begin and end.
struct ColumnRange {
    int64_t first;  // first inside column
    int64_t end;    // one past the last; at most first when none is inside
};

// The sample position's column (or row) coordinate plus one half, as the
// loops form it: truncating it gives the pixel, and it lies in [0, size)
// exactly for the pixels inside.
double Position(const Matrix3& m, int axis, double column, double rowTerm) {
    return ((m[axis][0] * column + rowTerm) + m[axis][2]) + 0.5;
}

// The columns of [0, width) at which a monotone test holds: all, none, a
// first part or a last part, found by halving.
template <class Test>
ColumnRange WhereHolds(int64_t width, Test holds) {
    const bool first = holds(0);
    const bool last = holds(width - 1);
    if (first == last) return first ? ColumnRange{0, width} : ColumnRange{0, 0};
    // The answer changes once between 0 and width - 1: find the first column
    // whose answer is last's.
    int64_t low = 0, high = width - 1;  // holds(low) == first, holds(high) == last
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        (holds(middle) == first ? low : high) = middle;
    }
    return first ? ColumnRange{0, high} : ColumnRange{high, width};
}

ColumnRange InsideColumns(const Matrix3& m, double row, int64_t width, double sourceWidth, double sourceHeight) {
    ColumnRange inside{0, width};
    const double limits[2] = {sourceWidth, sourceHeight};
    for (int axis = 0; axis < 2; ++axis) {
        // The row's term is formed once, as the loops form it.
        const double rowTerm = m[axis][1] * row;
        const double limit = limits[axis];
        const ColumnRange low = WhereHolds(width, [&](int64_t c) { return Position(m, axis, c, rowTerm) >= 0.0; });
        const ColumnRange high = WhereHolds(width, [&](int64_t c) { return Position(m, axis, c, rowTerm) < limit; });
        inside.first = std::max({inside.first, low.first, high.first});
        inside.end = std::min({inside.end, low.end, high.end});
    }
    return inside;
}

void Fill(uint8_t* out, int64_t count, int bytes, uint32_t outside) {
    if (bytes == 1) {
        std::memset(out, static_cast<int>(outside & 0xFF), static_cast<size_t>(count));
        return;
    }
    for (int64_t i = 0; i < count; ++i) StoreWord(out + 4 * i, outside);
}

}  // namespace

void ClearOutsidePicture(Image& destination, const Matrix3& m, double pictureWidth, double pictureHeight,
                         uint32_t outside) {
    const int bytes = static_cast<int>(Image::BytesPerPixel(destination.Format()));
    const int64_t width = destination.Width();
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    for (uint32_t row = 0; row < destination.Height(); ++row) {
        uint8_t* out = destination.Data() + row * rowBytes;
        const ColumnRange inside = InsideColumns(m, row, width, pictureWidth, pictureHeight);
        if (inside.first >= inside.end) {
            Fill(out, width, bytes, outside);
            continue;
        }
        Fill(out, inside.first, bytes, outside);
        Fill(out + inside.end * bytes, width - inside.end, bytes, outside);
    }
}
