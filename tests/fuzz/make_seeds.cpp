// Writes the seed corpus of pipeline_fuzz: one file per case of the table
// below, so that fuzzing starts from the shapes the commands produce and from
// the hostile parameters worth mutating.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pipeline_case.h"

namespace {

// Bytes that differ from pixel to pixel, so a wrong neighbour shows.
std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

PipelineCase Case(int format, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int method) {
    PipelineCase c;
    c.sourceFormat = format;
    c.sourceWidth = sw;
    c.sourceHeight = sh;
    c.destinationWidth = dw;
    c.destinationHeight = dh;
    c.method = method;
    c.pixels = Pattern(97);
    return c;
}

std::vector<PipelineCase> Seeds() {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<PipelineCase> seeds;
    // Identity copy, as transform does with no options.
    seeds.push_back(Case(kPixelFormatARGB, 8, 8, 8, 8, 1));
    // Empty source or destination.
    seeds.push_back(Case(kPixelFormatARGB, 0, 0, 8, 8, 2));
    seeds.push_back(Case(kPixelFormatARGB, 8, 8, 0, 0, 3));
    seeds.push_back(Case(kPixelFormatARGB, 1, 1, 1, 1, 4));
    // raw2image: gray through a window made for the source, fitted and centred.
    {
        PipelineCase c = Case(kPixelFormatI16, 7, 3, 21, 17, 1);
        c.lut = LutChoice::kSourceFormat;
        c.level = 40;
        c.width = 400;
        c.scale = 3.0;
        seeds.push_back(c);
    }
    {
        PipelineCase c = Case(kPixelFormatRGB, 5, 9, 16, 16, 1);
        c.lut = LutChoice::kSourceFormat;
        c.scale = 16.0 / 9.0;
        seeds.push_back(c);
    }
    // Every method over a turned, panned and mirrored odd-sized picture.
    for (int method = 1; method <= 5; ++method) {
        PipelineCase c = Case(kPixelFormatARGB, 9, 7, 11, 13, method);
        c.scale = 1.5;
        c.angle = 30.0 * method;
        c.xpan = 2;
        c.ypan = -3;
        c.hmirror = method % 2 == 1;
        c.vmirror = method >= 3;
        seeds.push_back(c);
    }
    {
        PipelineCase c = Case(kPixelFormatARGB, 64, 64, 32, 32, 5);
        c.angle = 45.0;
        c.scale = 0.5;
        seeds.push_back(c);
    }
    // The viewer's photos of gray slices (red, green and blue equal, alpha
    // 255) through cubic-a, and the same with one coloured pixel.
    for (bool coloured : {false, true}) {
        PipelineCase c = Case(kPixelFormatRGBA, 64, 64, 32, 32, 3);
        c.scale = 0.56;
        c.pixels.clear();
        for (uint32_t i = 0; i < 64 * 64; ++i) {
            const auto gray = static_cast<uint8_t>(i % 64 * 3 + i / 64);
            c.pixels.insert(c.pixels.end(), {gray, gray, gray, 255});
        }
        if (coloured) c.pixels[4 * (20 * 64 + 30) + 2] ^= 0x80;  // blue
        seeds.push_back(c);
    }
    // Non-finite and extreme parameters.
    const double hostile[][4] = {
        {kNaN, 0, 0, 0},
        {0.0, 0, 0, 0},
        {-0.0, 90, 0, 0},
        {kInf, 0, 0, 0},
        {1, kInf, 0, 0},
        {1, kNaN, 0, 0},
        {1, 0, 2147483647.0, -2147483648.0},
        {1e-300, 0, 0, 0},
        {1e300, 1e300, 1e300, -1e300},
        {-1.5, 180, 0, 0},
        {4.9e-324, -720, kNaN, kInf},
    };
    int method = 1;
    for (const auto& h : hostile) {
        PipelineCase c = Case(kPixelFormatARGB, 6, 5, 7, 4, method);
        method = method % 5 + 1;
        c.scale = h[0];
        c.angle = h[1];
        c.xpan = h[2];
        c.ypan = h[3];
        seeds.push_back(c);
    }
    // Unknown formats, and tables that do not match the source.
    seeds.push_back(Case(4, 8, 8, 8, 8, 1));
    seeds.push_back(Case(0, 3, 3, 5, 5, 2));
    {
        PipelineCase c = Case(kPixelFormatI16, 4, 4, 6, 6, 3);
        c.lut = LutChoice::kARGB;
        seeds.push_back(c);
    }
    {
        PipelineCase c = Case(kPixelFormatRGB, 4, 4, 6, 6, 4);
        c.lut = LutChoice::kUnknown;
        c.level = -2147483647 - 1;
        c.width = 2147483647;
        seeds.push_back(c);
    }
    {
        PipelineCase c = Case(kPixelFormatI16, 4, 4, 6, 6, 5);
        c.lut = LutChoice::kI16;
        c.level = 2147483647;
        c.width = -5;
        seeds.push_back(c);
    }
    return seeds;
}

// Bitwise, so that NaN parameters compare equal to themselves.
bool SameCase(const PipelineCase& a, const PipelineCase& b) {
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.sourceFormat == b.sourceFormat && a.sourceWidth == b.sourceWidth && a.sourceHeight == b.sourceHeight &&
           a.destinationWidth == b.destinationWidth && a.destinationHeight == b.destinationHeight &&
           a.method == b.method && a.lut == b.lut && a.level == b.level && a.width == b.width &&
           same(a.scale, b.scale) && same(a.angle, b.angle) && same(a.xpan, b.xpan) && same(a.ypan, b.ypan) &&
           a.hmirror == b.hmirror && a.vmirror == b.vmirror && a.pixels == b.pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::vector<PipelineCase> seeds = Seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes = EncodePipelineCase(seeds[i]);
        // The seeds are only worth having if the target reads them back as meant.
        if (!SameCase(DecodePipelineCase(bytes.data(), bytes.size()), seeds[i])) {
            std::fprintf(stderr, "seed %zu does not decode to itself\n", i);
            std::fclose(f);
            return 1;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
