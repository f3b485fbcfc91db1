#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/pixel_format.h"

// One pipeline run as the fuzzer reads it from its input bytes. The fuzz target
// decodes it and the seed writer encodes it, so both share this one layout:
//
//   byte  0       source format: below 240 picks I16, RGB, ARGB, RGBA (value mod 4),
//                 from 240 on the raw code value - 240 (unknown codes included)
//   bytes 1-4     source width and height mod 65 (0 to 64), destination width
//                 and height mod 33 (0 to 32): the destination sets the work of
//                 a run, and small ones keep thousands of runs a second
//   byte  5       interpolation method, mod 5, plus 1
//   byte  6       table, mod 6 (LutChoice)
//   bytes 7-14    window level and window width, signed 32-bit, LSB first
//   bytes 15-46   scale, angle, horizontal pan, vertical pan: raw IEEE doubles,
//                 LSB first, so NaN, infinities and subnormals all occur
//   byte  47      mirror: bit 0 horizontal, bit 1 vertical
//   the rest      source pixel bytes, repeated to fill the buffer (zeros when
//                 there are none)
//
// A short input reads as if padded with zero bytes.

// Which table the manipulator gets: its default one (what the transform command
// keeps), one made for the source's format (what raw2image hands over), or one
// made for a fixed format, a mismatched or unknown one included.
enum class LutChoice : uint8_t {
    kDefault = 0,
    kSourceFormat = 1,
    kI16 = 2,
    kRGB = 3,
    kARGB = 4,
    kUnknown = 5,
};

struct PipelineCase {
    int sourceFormat = kPixelFormatARGB;  // PixelFormat code, possibly unknown
    uint32_t sourceWidth = 0;             // 0 to 64
    uint32_t sourceHeight = 0;            // 0 to 64
    uint32_t destinationWidth = 0;        // 0 to 32
    uint32_t destinationHeight = 0;       // 0 to 32
    int method = 1;                       // InterpolationMethod code, 1 to 5
    LutChoice lut = LutChoice::kDefault;  // table handed to the manipulator
    int32_t level = 0;                    // window level of a table that is made
    int32_t width = 1;                    // window width of a table that is made
    double scale = 1.0;                   // Affine parameters, unchecked
    double angle = 0.0;
    double xpan = 0.0;
    double ypan = 0.0;
    bool hmirror = false;
    bool vmirror = false;
    std::vector<uint8_t> pixels;  // source bytes, cycled over the buffer
};

inline constexpr std::size_t kPipelineCaseHeaderBytes = 48;
inline constexpr uint32_t kPipelineCaseMaxSourceSide = 64;
inline constexpr uint32_t kPipelineCaseMaxDestinationSide = 32;

namespace pipeline_case_detail {

// Reads the header from the front of the input; bytes past its end read as 0.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : (++pos_, uint8_t{0}); }
    uint64_t Little(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{Byte()} << (8 * i);
        return v;
    }
    double Double() {
        const uint64_t bits = Little(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::size_t Pos() const { return pos_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline void PutLittle(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutDouble(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutLittle(out, bits, 8);
}

}  // namespace pipeline_case_detail

inline PipelineCase DecodePipelineCase(const uint8_t* data, std::size_t size) {
    using pipeline_case_detail::Reader;
    static constexpr int kKnownFormats[] = {kPixelFormatI16, kPixelFormatRGB, kPixelFormatARGB, kPixelFormatRGBA};
    Reader in(data, size);
    PipelineCase c;
    const uint8_t format = in.Byte();
    c.sourceFormat = format < 240 ? kKnownFormats[format % 4] : format - 240;
    c.sourceWidth = in.Byte() % (kPipelineCaseMaxSourceSide + 1);
    c.sourceHeight = in.Byte() % (kPipelineCaseMaxSourceSide + 1);
    c.destinationWidth = in.Byte() % (kPipelineCaseMaxDestinationSide + 1);
    c.destinationHeight = in.Byte() % (kPipelineCaseMaxDestinationSide + 1);
    c.method = in.Byte() % 5 + 1;
    c.lut = static_cast<LutChoice>(in.Byte() % 6);
    c.level = static_cast<int32_t>(static_cast<uint32_t>(in.Little(4)));
    c.width = static_cast<int32_t>(static_cast<uint32_t>(in.Little(4)));
    c.scale = in.Double();
    c.angle = in.Double();
    c.xpan = in.Double();
    c.ypan = in.Double();
    const uint8_t mirror = in.Byte();
    c.hmirror = (mirror & 1) != 0;
    c.vmirror = (mirror & 2) != 0;
    if (in.Pos() < size) c.pixels.assign(data + in.Pos(), data + size);
    return c;
}

// The inverse of DecodePipelineCase for the values it can produce.
inline std::vector<uint8_t> EncodePipelineCase(const PipelineCase& c) {
    using pipeline_case_detail::PutDouble;
    using pipeline_case_detail::PutLittle;
    std::vector<uint8_t> out;
    switch (c.sourceFormat) {
    case kPixelFormatI16: out.push_back(0); break;
    case kPixelFormatRGB: out.push_back(1); break;
    case kPixelFormatARGB: out.push_back(2); break;
    case kPixelFormatRGBA: out.push_back(3); break;
    default: out.push_back(static_cast<uint8_t>(240 + c.sourceFormat)); break;
    }
    out.push_back(static_cast<uint8_t>(c.sourceWidth));
    out.push_back(static_cast<uint8_t>(c.sourceHeight));
    out.push_back(static_cast<uint8_t>(c.destinationWidth));
    out.push_back(static_cast<uint8_t>(c.destinationHeight));
    out.push_back(static_cast<uint8_t>(c.method - 1));
    out.push_back(static_cast<uint8_t>(c.lut));
    PutLittle(out, static_cast<uint32_t>(c.level), 4);
    PutLittle(out, static_cast<uint32_t>(c.width), 4);
    PutDouble(out, c.scale);
    PutDouble(out, c.angle);
    PutDouble(out, c.xpan);
    PutDouble(out, c.ypan);
    out.push_back(static_cast<uint8_t>((c.hmirror ? 1 : 0) | (c.vmirror ? 2 : 0)));
    out.insert(out.end(), c.pixels.begin(), c.pixels.end());
    return out;
}
