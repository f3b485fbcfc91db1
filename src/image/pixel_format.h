#pragma once

// Integer code of a pixel layout. Other values than these are carried along
// and logged where a known format is required.
enum PixelFormat : int {
    kPixelFormatNone = 0,
    kPixelFormatI16 = 3,   // signed 16-bit gray, least significant byte first
    kPixelFormatRGB = 5,   // bytes R, G, B
    kPixelFormatARGB = 6,  // bytes A, R, G, B
    // Bytes R, G, B, A: how Tk stores a photo. The commands read a source photo
    // in place and hand Tk its result in this layout, so no copy is converted.
    kPixelFormatRGBA = 7,
    // One gray byte: the result of an I16 picture through its window, which
    // Tk takes as a block of one byte a pixel (a quarter of the bytes an RGBA
    // result would write and Tk read).
    kPixelFormatGray = 8,
};
