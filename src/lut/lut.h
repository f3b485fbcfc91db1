#pragma once

#include <cstdint>

#include "image/pixel.h"

// How a loaded I16 table is laid out: sample v maps to 0 below first, to
// 255 from end on, and in between to the ramp's gray for v - first (Load's
// loop, which a vector form of it must keep in step with).
struct WindowRamp {
    static constexpr int kMaxLowered = 4;
    int32_t first = 0;  // sample of the ramp's first entry
    int32_t end = 0;    // first sample after the ramp; at least first
    double step = 0.0;  // 255 / window width
    // The ramp in integers, where Load found it so (multiplier 0: not): the
    // gray for x = v - first is RampGrayOfMultiplier(x, multiplier), less one
    // at the x in lowered. The product step * x rounds below a whole gray at
    // some of the x where 255 x / width is whole; those are the lowered ones.
    uint32_t multiplier = 0;
    int32_t loweredCount = 0;
    int32_t lowered[kMaxLowered] = {};
};

// The integer ramp's gray before the lowered entries: min(255, floor(x m / 2^32)).
// Keep in step with its vector form (gray_runs_avx2.cpp).
inline uint32_t RampGrayOfMultiplier(uint32_t x, uint32_t multiplier) {
    const uint64_t gray = (uint64_t{x} * multiplier) >> 32;
    return gray > 255 ? 255 : static_cast<uint32_t>(gray);
}

// Window level / window width table: maps a signed 16-bit sample through a
// precomputed table and a gray palette to an opaque ARGB gray; colour pixels
// pass through (RGB gains alpha 255). Load rebuilds the table only when the
// level or width changed.
class Lut {
public:
    Lut();                             // the default table: passes ARGB through, never built
    explicit Lut(PixelFormat format);  // a table for I16, RGB or ARGB samples

    void SetLevel(int level) {
        level_ = level;
        dirty_ = true;
    }
    // A width below 1 is stored as 1.
    void SetWidth(int width) {
        width_ = width < 1 ? 1 : width;
        dirty_ = true;
    }
    void Load();
    Pixel Lookup(const Pixel& pixel) const;

    int Format() const { return format_; }
    int Level() const { return level_; }
    int Width() const { return width_; }
    bool Dirty() const { return dirty_; }
    // Gray level of an I16 sample; meaningful for a loaded Lut(kPixelFormatI16).
    // Other tables do not cover every sample value, so the index is kept
    // inside the table rather than read past it.
    uint8_t GrayOf(int16_t value) const {
        const int32_t index = int32_t{value} - base_;
        return table_[index < 0 ? 0 : (index > 65535 ? 65535 : index)];
    }
    const uint8_t* Table() const { return table_; }
    const uint32_t* Palette() const { return palette_; }
    // The ramp of the last Load of an I16 table.
    const WindowRamp& Ramp() const { return ramp_; }

private:
    int format_ = kPixelFormatNone;  // the PixelFormat the table was made for
    int base_ = 0;                   // sample value whose entry is table_[0]
    int min_ = 0;                    // smallest sample value covered
    int max_ = 65535;                // largest sample value covered, inclusive
    int level_ = 0;                  // window level
    int width_ = 1024;               // window width, at least 1
    bool dirty_ = false;             // table_ must be rebuilt before use
    uint8_t table_[65536] = {};      // gray level per sample value
    uint32_t palette_[256] = {};     // 0xAARRGGBB per gray level
    WindowRamp ramp_;                // where Load put the ramp
};
