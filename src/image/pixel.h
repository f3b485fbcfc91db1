#pragma once

#include <cstdint>

#include "diag/scope_trace.h"
#include "image/pixel_format.h"

// One sample of the pipeline: a signed 16-bit gray value or an ARGB colour,
// tagged with its format. Every product and every sum saturates at the moment
// it is formed, which the resamplers' results depend on.
class Pixel {
public:
    Pixel() = default;
    explicit Pixel(PixelFormat format) : format_(format) {}
    explicit Pixel(int16_t value) { SetI16(value); }
    Pixel(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { SetARGB(a, r, g, b); }

    void SetI16(int16_t value) {
        format_ = kPixelFormatI16;
        value_ = value;
    }
    void SetARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
        format_ = kPixelFormatARGB;
        a_ = a;
        r_ = r;
        g_ = g;
        b_ = b;
    }

    int Format() const { return format_; }
    int16_t Value() const { return value_; }
    uint8_t Alpha() const { return a_; }
    uint8_t Red() const { return r_; }
    uint8_t Green() const { return g_; }
    uint8_t Blue() const { return b_; }

    // Adds other into this pixel; alpha always ends at 255 (kept on purpose,
    // doc/design.md).
    Pixel& operator+=(const Pixel& other) {
        ScopeTrace trace("Pixel::operator+", false);
        if (format_ != other.format_) trace.Error("mismatch pixel type.");
        value_ = SaturatingSum(value_, other.value_);
        a_ = 255;
        r_ = SaturatingSum(r_, other.r_);
        g_ = SaturatingSum(g_, other.g_);
        b_ = SaturatingSum(b_, other.b_);
        return *this;
    }

    // Keeps the left operand's format and, for colour, its alpha.
    Pixel operator+(const Pixel& other) const {
        ScopeTrace trace("Pixel::operator+", false);
        if (format_ != other.format_) trace.Error("mismatch pixel type.");
        Pixel result;
        result.format_ = format_;
        if (format_ == kPixelFormatI16) {
            result.value_ = SaturatingSum(value_, other.value_);
        } else if (IsColour(format_)) {
            result.a_ = a_;
            result.r_ = SaturatingSum(r_, other.r_);
            result.g_ = SaturatingSum(g_, other.g_);
            result.b_ = SaturatingSum(b_, other.b_);
        }
        return result;
    }

    // Scales value or r, g, b; alpha is carried unscaled.
    Pixel operator*(double factor) const {
        Pixel result;
        result.format_ = format_;
        if (format_ == kPixelFormatI16) {
            result.value_ = ScaledValue(value_, factor);
        } else if (IsColour(format_)) {
            result.a_ = a_;
            result.r_ = ScaledChannel(r_, factor);
            result.g_ = ScaledChannel(g_, factor);
            result.b_ = ScaledChannel(b_, factor);
        }
        return result;
    }

    static bool IsColour(int format) { return format == kPixelFormatRGB || format == kPixelFormatARGB; }

    static int16_t SaturatingSum(int16_t x, int16_t y) {
        const int32_t s = int32_t{x} + int32_t{y};
        return static_cast<int16_t>(s < -32768 ? -32768 : (s > 32767 ? 32767 : s));
    }
    static uint8_t SaturatingSum(uint8_t x, uint8_t y) {
        const unsigned s = unsigned{x} + unsigned{y};
        return static_cast<uint8_t>(s > 255u ? 255u : s);
    }
    // Clamp before truncation toward zero. A NaN product (only a NaN factor
    // can make one) gives 0 instead of an undefined conversion.
    static int16_t ScaledValue(int16_t value, double factor) {
        double p = value * factor;
        if (p < -32768.0) {
            p = -32768.0;
        } else if (p > 32767.0) {
            p = 32767.0;
        } else if (p != p) {
            return 0;
        }
        return static_cast<int16_t>(p);
    }
    static uint8_t ScaledChannel(uint8_t channel, double factor) {
        double p = channel * factor;
        if (p < 0.0) {
            p = 0.0;
        } else if (p > 255.0) {
            p = 255.0;
        } else if (p != p) {
            return 0;
        }
        return static_cast<uint8_t>(p);
    }

private:
    int format_ = kPixelFormatNone;  // PixelFormat code
    int16_t value_ = 0;              // gray sample of an I16 pixel
    uint8_t a_ = 0;                  // alpha of a colour pixel
    uint8_t r_ = 0;                  // red
    uint8_t g_ = 0;                  // green
    uint8_t b_ = 0;                  // blue
};
