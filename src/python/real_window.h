#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

// The window of the manual evaluated on real numbers, for samples that
// raw2image's table cannot take (real values, integers beyond int16, a level
// or width with a fraction):
//     lower = level - floor(width / 2),  upper = level + width
//     v < lower: 0;  v < upper: min(255, trunc((255 / width) (v - lower)));  else 255
// On integers of int16's range with an integer level and width every step
// is the table's own double operation, so both give the same gray wherever
// the table's clamps to -32768 and 32767 do not act. NaN gives 0 (black),
// -infinity 0 and +infinity 255, the window's ends.
class RealWindow {
public:
    RealWindow(double level, double width)
        : lower_(level - std::floor(width / 2)),
          upper_(level + width),
          step_(255.0 / width),
          wideLower_(static_cast<long double>(level) - std::floor(width / 2)),
          wideUpper_(static_cast<long double>(level) + width) {}

    double Lower() const { return lower_; }
    double Upper() const { return upper_; }
    double Step() const { return step_; }

    // Without branches, in the order the vector form (window_rows_avx2.cpp)
    // takes: the product clamped to 0 .. 255 (NaN to 255) and truncated,
    // then 255 from upper on, then 0 below lower (NaN too).
    template <class T>
    uint8_t Gray(T sample) const {
        // 64-bit integers go beyond a double's 53 bits: compared and
        // subtracted in long double, which holds them whole on x86-64, with
        // ends formed there from the level and width.
        constexpr bool kWide = std::is_integral_v<T> && sizeof(T) == 8;
        using Wide = std::conditional_t<kWide, long double, double>;
        const Wide lower = kWide ? static_cast<Wide>(wideLower_) : static_cast<Wide>(lower_);
        const Wide upper = kWide ? static_cast<Wide>(wideUpper_) : static_cast<Wide>(upper_);
        const Wide v = static_cast<Wide>(sample);
        double q = step_ * static_cast<double>(v - lower);
        q = q < 255.0 ? q : 255.0;
        q = q > 0.0 ? q : 0.0;
        int gray = static_cast<int>(q);
        gray = v < upper ? gray : 255;
        gray = v >= lower ? gray : 0;
        return static_cast<uint8_t>(gray);
    }

private:
    double lower_;           // the ramp's first value: gray 0
    double upper_;           // the first value that is white whatever the ramp gives
    double step_;            // gray per unit of sample
    long double wideLower_;  // lower_ for 64-bit integer samples
    long double wideUpper_;  // upper_ for them
};
