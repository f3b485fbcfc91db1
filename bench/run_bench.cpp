// ImageManipulator::Run per destination pixel: a photo-sized RGBA rotation for
// each method, and the raw2image path (I16 through a window, scaled 2x).
// The RunGeneric rows (Run limited to RunPath::kGeneric) time the per-pixel
// virtual path that Run falls back to.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "image/image.h"
#include "interpolation/interpolation_method.h"
#include "pipeline/image_manipulator.h"

namespace {

// Smooth gradients with noise on top: neighbours differ, as in a photo, so
// no sample sum is trivially flat.
void FillArgb(Image& image) {
    std::mt19937 rng(12345);
    uint8_t* p = image.Data();
    for (uint32_t r = 0; r < image.Height(); ++r) {
        for (uint32_t c = 0; c < image.Width(); ++c, p += 4) {
            const uint32_t noise = rng();
            p[0] = 255;
            p[1] = static_cast<uint8_t>((c / 8 + (noise & 15)) & 0xFF);
            p[2] = static_cast<uint8_t>((r / 8 + ((noise >> 4) & 15)) & 0xFF);
            p[3] = static_cast<uint8_t>(((c + r) / 16 + ((noise >> 8) & 15)) & 0xFF);
        }
    }
}

// A CT-like field of 16-bit samples spanning the window and beyond.
void FillI16(Image& image) {
    std::mt19937 rng(54321);
    std::uniform_int_distribution<int> dist(-1000, 1500);
    uint8_t* p = image.Data();
    for (uint32_t i = 0; i < image.Width() * image.Height(); ++i, p += 2) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(dist(rng)));
        p[0] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

void ReportPerPixel(benchmark::State& state, const Image& destination) {
    const double pixels = double(destination.Width()) * destination.Height();
    state.counters["per_px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times Run (or the generic per-pixel path) of a configured manipulator.
template <bool kGeneric>
void TimeRuns(benchmark::State& state, ImageManipulator& manipulator, Image& destination) {
    for (auto _ : state) {
        if (kGeneric) {
            manipulator.Run(RunPath::kGeneric);
        } else {
            manipulator.Run();
        }
        benchmark::DoNotOptimize(destination.Data());
        benchmark::ClobberMemory();
    }
    ReportPerPixel(state, destination);
}

template <bool kGeneric>
void BM_Rotate2048(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    Image source(kPixelFormatRGBA, 2048, 2048);
    Image destination(kPixelFormatRGBA, 2048, 2048);
    FillArgb(source);
    ImageManipulator manipulator;
    Affine* affine = manipulator.NewAffine();
    affine->SetAngle(30);
    manipulator.SetAffine(affine);
    manipulator.Load(manipulator.NewInterpolation(method));
    manipulator.SetSource(&source);
    manipulator.SetDestination(&destination);
    state.SetLabel(kInterpolationNames[method - 1].first);
    TimeRuns<kGeneric>(state, manipulator, destination);
}

// A windowed I16 picture into gray bytes, as raw2image runs it.
template <bool kGeneric>
void BM_RawWindow(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    Image source(kPixelFormatI16, 512, 512);
    Image destination(kPixelFormatGray, size, size);
    FillI16(source);
    ImageManipulator manipulator;
    Affine* affine = manipulator.NewAffine();
    affine->SetScale(double(size) / 512.0);
    manipulator.SetAffine(affine);
    Lut* lut = manipulator.NewLut(kPixelFormatI16);
    lut->SetLevel(40);
    lut->SetWidth(400);
    manipulator.SetLut(lut);
    manipulator.SetSource(&source);
    manipulator.SetDestination(&destination);
    TimeRuns<kGeneric>(state, manipulator, destination);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Rotate2048, false)
    ->Name("Run/rotate30_2048_rgba")
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RawWindow, false)
    ->Name("Run/raw512_i16_window")
    ->Arg(1024)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Rotate2048, true)
    ->Name("RunGeneric/rotate30_2048_rgba")
    ->DenseRange(1, 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RawWindow, true)
    ->Name("RunGeneric/raw512_i16_window")
    ->Arg(1024)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
