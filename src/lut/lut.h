#pragma once

#include <cstdint>

#include "image/pixel.h"

// How a loaded I16 table is laid out: sample v maps to 0 below first, to
// 255 from end on, and in between to the ramp's gray for v - first (Load's
// loop, which a vector form of it must keep in step with).
struct WindowRamp {
    int32_t first = 0;  // sample of the ramp's first entry
    int32_t end = 0;    // first sample after the ramp; at least first
    double step = 0.0;  // 255 / window width
};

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
