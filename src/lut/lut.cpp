#include "lut/lut.h"

#include <algorithm>
#include <cstring>

#include "diag/scope_trace.h"

Lut::Lut() = default;

Lut::Lut(PixelFormat format) : format_(format) {
    ScopeTrace trace("Lut::Lut", true);
    base_ = 0;
    min_ = 0;
    max_ = 65535;
    if (format == kPixelFormatI16) {
        base_ = -32768;
        min_ = -32768;
        max_ = 32767;
    }
    if (format == kPixelFormatI16 || format == kPixelFormatRGB || format == kPixelFormatARGB) {
        SetLevel(0);
        SetWidth(1024);
        for (uint32_t i = 0; i < 256; ++i) palette_[i] = 0xFF000000u | i << 16 | i << 8 | i;
    } else {
        trace.Error("unknown pixel format.\n");
    }
}

void Lut::Load() {
    ScopeTrace trace("Lut::Load", true);
    if (format_ == kPixelFormatARGB || !dirty_) return;

    // In 64 bits: any pair of ints gives a well-defined window, and one that
    // lies wholly outside the covered range fills the table with 0 or 255.
    int64_t lower = int64_t{level_} - (width_ >> 1);
    int64_t upper = int64_t{level_} + width_;
    trace.Debug("lower %d, upper %d, min %d, max %d, base %d\n", static_cast<int>(lower), static_cast<int>(upper), min_,
                max_, base_);
    lower = std::max<int64_t>(lower, min_);
    upper = std::min<int64_t>(upper, max_);
    trace.Debug("lower %d, upper %d, min %d, max %d, base %d\n", static_cast<int>(lower), static_cast<int>(upper), min_,
                max_, base_);

    // The flat ends are filled by memset: the table is rebuilt in every
    // call of a command, and most of it lies outside the window.
    int64_t v = std::min<int64_t>(std::max<int64_t>(lower, min_), int64_t{max_} + 1);
    std::memset(table_ + (min_ - base_), 0, static_cast<size_t>(v - min_));
    // The ramp counts from its first written entry, not from lower. Keep in
    // step with the vector form of this loop (gray_runs_avx2.cpp).
    const double step = 255.0 / width_;
    ramp_ = WindowRamp{};
    ramp_.first = static_cast<int32_t>(v);
    ramp_.step = step;
    // The integer form's multiplier is 255 / width from above, in 32 bits
    // after the point; it needs a width above 255. Each gray it gives is
    // checked against the entry written, so the form is the table's or none.
    bool integral = width_ > 255 && v < upper;
    const auto multiplier = static_cast<uint32_t>(((uint64_t{255} << 32) + static_cast<uint64_t>(width_) - 1) /
                                                  static_cast<uint64_t>(width_));
    for (double x = 0.0; v < upper; ++v, x += 1.0) {
        const double q = step * x;
        const uint8_t gray = q > 255.0 ? 255 : static_cast<uint8_t>(q);
        table_[v - base_] = gray;
        if (!integral) continue;
        const auto index = static_cast<uint32_t>(v - ramp_.first);
        const uint32_t integer = RampGrayOfMultiplier(index, multiplier);
        if (integer == gray) continue;
        if (integer == gray + 1u && ramp_.loweredCount < WindowRamp::kMaxLowered) {
            ramp_.lowered[ramp_.loweredCount++] = static_cast<int32_t>(index);
        } else {
            integral = false;
        }
    }
    ramp_.end = static_cast<int32_t>(v);
    if (integral) ramp_.multiplier = multiplier;
    else ramp_.loweredCount = 0;
    std::memset(table_ + (v - base_), 255, static_cast<size_t>(int64_t{max_} + 1 - v));
    dirty_ = false;
}

Pixel Lut::Lookup(const Pixel& pixel) const {
    ScopeTrace trace("Lut::Lookup", false);
    switch (pixel.Format()) {
    case kPixelFormatARGB: return Pixel(pixel.Alpha(), pixel.Red(), pixel.Green(), pixel.Blue());
    case kPixelFormatRGB: return Pixel(255, pixel.Red(), pixel.Green(), pixel.Blue());
    case kPixelFormatI16: {
        const uint32_t c = palette_[GrayOf(pixel.Value())];
        return Pixel(255, static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                     static_cast<uint8_t>(c & 0xFF));
    }
    default: trace.Error("unknown pixel format.\n"); return Pixel();
    }
}
