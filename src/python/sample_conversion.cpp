/*
 * Turns gray samples of any known type into int16 values or window grays, one row at a time.
 * WithSampleType finds the C++ type once, ForEachRow hands over each row as adjacent values, and a
 * row function writes it to out. An exact window goes through the core's table, any other through
 * RealWindow's formula.
 */
#include "python/sample_conversion.h"

#include <memory>
#include <type_traits>

#include "lut/lut.h"
#include "pipeline/specialised_kernels.h"
#include "python/real_window.h"
#include "python/sample_grid.h"
#include "python/window_rows.h"

bool ConvertToI16(const PhomatPySamples& samples, int16_t* out, int64_t outRowStride) {
    // Stays false for an unknown type, as the visitor is then not called. A row that fails to
    // convert ends the walk at once.
    bool exact = false;
    WithSampleType(samples.type, [&](auto tag) {
        using T = decltype(tag);
        exact = ForEachRow<T>(samples, [&](int64_t row, const T* values, int64_t count) {
            return ConvertRow(values, out + row * outRowStride, count);
        });
    });
    return exact;
}

namespace {

// raw2image's own table for the window, ramp clamps included.
std::unique_ptr<Lut> TableOf(const PhomatPyWindow& window) {
    auto lut = std::make_unique<Lut>(kPixelFormatI16);
    lut->SetLevel(window.level32);
    lut->SetWidth(window.width32);
    lut->Load();
    return lut;
}

template <class Out>
void TableRow(const Lut& lut, const int16_t* in, Out* out, int64_t count) {
    // Only byte output has a run in the core; int16 output looks up each gray singly.
    if constexpr (std::is_same_v<Out, uint8_t>) {
        // The core's own run of grays, computed from the table's ramp where
        // the processor has AVX2.
        const auto* bytes = reinterpret_cast<const uint8_t*>(in);
        if (VectorLoopsUsable()) {
            GrayRunAvx2(bytes, out, static_cast<uint32_t>(count), lut.Ramp(), lut.Table());
        } else {
            I16GrayRuns{lut.Table()}.Run(bytes, out, static_cast<uint32_t>(count));
        }
    } else {
        for (int64_t i = 0; i < count; ++i) out[i] = lut.GrayOf(in[i]);
    }
}

template <class Out>
void Window(const PhomatPySamples& samples, const PhomatPyWindow& window, Out* out, int64_t outRowStride) {
    if (window.exact) {
        if (samples.type != kPhomatPyInt16) return;  // refused by the entry point
        const std::unique_ptr<Lut> lut = TableOf(window);
        ForEachRow<int16_t>(samples, [&](int64_t row, const int16_t* values, int64_t count) {
            TableRow(*lut, values, out + row * outRowStride, count);
            return true;
        });
        return;
    }
    // Takes the window's level and width, not the level32 and width32 of the table. Level 100 and
    // width 50 give a ramp from 75 with 5.1 grays per unit, so sample 80 becomes 25 (25.5
    // truncated), and samples from 150 on are 255.
    const RealWindow real(window.level, window.width);
    WithSampleType(samples.type, [&](auto tag) {
        using T = decltype(tag);
        ForEachRow<T>(samples, [&](int64_t row, const T* values, int64_t count) {
            WindowRow(values, out + row * outRowStride, count, real);
            return true;
        });
    });
}

}  // namespace

void WindowToI16(const PhomatPySamples& samples, const PhomatPyWindow& window, int16_t* out, int64_t outRowStride) {
    Window(samples, window, out, outRowStride);
}

void WindowToBytes(const PhomatPySamples& samples, const PhomatPyWindow& window, uint8_t* out, int64_t outRowStride) {
    Window(samples, window, out, outRowStride);
}
