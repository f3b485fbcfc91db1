#pragma once

// The byte layouts of the pixel formats, each written once: the accessors
// build Pixel values from them, the fast loops 32-bit words. Keep in step
// with PixelFormat (pixel_format.h) and Image::BytesPerPixel.
//
// A colour pixel as a word holds its bytes in Tk's order R, G, B, A from the
// lowest byte, so that an RGBA pixel is one 32-bit load or store.

#include <cstdint>
#include <cstring>

#include "image/pixel_format.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read and written little-endian");

inline uint32_t PackWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | a << 24; }
// Channel k of a word in Pixel order: 0 alpha, 1 red, 2 green, 3 blue.
inline uint32_t WordChannel(uint32_t word, int k) { return (word >> (8 * ((k + 3) & 3))) & 0xFFu; }
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void StoreWord(uint8_t* p, uint32_t word) { std::memcpy(p, &word, 4); }

// What reading outside an image gives: transparent black for the colour
// formats, the lowest sample for I16.
inline constexpr uint32_t kOutsideWord = 0;
inline constexpr int16_t kOutsideValue = -32768;

// kWordLoad: a pixel's four bytes read as one word are already its word.
struct I16Layout {
    static constexpr int kFormat = kPixelFormatI16;
    static constexpr int kBytes = 2;
    static constexpr bool kColour = false;
    static constexpr bool kWordLoad = false;
    // Least significant byte first.
    static int16_t Value(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }
    static void StoreValue(uint8_t* p, int16_t value) {
        const auto v = static_cast<uint16_t>(value);
        p[0] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
};

// R, G, B; reads as opaque, stores no alpha.
struct RgbLayout {
    static constexpr int kFormat = kPixelFormatRGB;
    static constexpr int kBytes = 3;
    static constexpr bool kColour = true;
    static constexpr bool kWordLoad = false;
    static uint32_t Word(const uint8_t* p) { return PackWord(255, p[0], p[1], p[2]); }
    static void Store(uint8_t* p, uint32_t word) {
        p[0] = static_cast<uint8_t>(WordChannel(word, 1));
        p[1] = static_cast<uint8_t>(WordChannel(word, 2));
        p[2] = static_cast<uint8_t>(WordChannel(word, 3));
    }
};

// A, R, G, B: the word turned by a byte.
struct ArgbLayout {
    static constexpr int kFormat = kPixelFormatARGB;
    static constexpr int kBytes = 4;
    static constexpr bool kColour = true;
    static constexpr bool kWordLoad = false;
    static uint32_t Word(const uint8_t* p) {
        const uint32_t w = LoadWord(p);
        return w >> 8 | w << 24;
    }
    static void Store(uint8_t* p, uint32_t word) { StoreWord(p, word << 8 | word >> 24); }
};

// R, G, B, A: Tk's photo layout, the word itself.
struct RgbaLayout {
    static constexpr int kFormat = kPixelFormatRGBA;
    static constexpr int kBytes = 4;
    static constexpr bool kColour = true;
    static constexpr bool kWordLoad = true;
    static uint32_t Word(const uint8_t* p) { return LoadWord(p); }
    static void Store(uint8_t* p, uint32_t word) { StoreWord(p, word); }
};

// One gray byte; reads as an opaque gray, stores the red channel (a gray
// word's three colour channels are equal).
struct GrayLayout {
    static constexpr int kFormat = kPixelFormatGray;
    static constexpr int kBytes = 1;
    static constexpr bool kColour = true;
    static constexpr bool kWordLoad = false;
    static uint32_t Word(const uint8_t* p) { return PackWord(255, p[0], p[0], p[0]); }
    static void Store(uint8_t* p, uint32_t word) { p[0] = static_cast<uint8_t>(WordChannel(word, 1)); }
};
