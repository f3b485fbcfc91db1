#pragma once

// The C entry points of libphomat_python.so, the native half of the Python
// package phomat: numpy samples go straight from the array's memory through
// the resampling core into a Tk photo, and a photo's pixels straight into an
// array. Python calls them with ctypes.PyDLL, so the GIL is held for the
// whole call. Every function runs on the Tcl interpreter's own thread only
// and answers kPhomatPyWrongThread before touching the interpreter anywhere
// else.
//
// Keep in step with python/phomat/_native.py: the structures (field by
// field), the codes and the functions' signatures.

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

#define PHOMAT_PY_API __attribute__((visibility("default")))

// What a call gives back; the message buffer then says more.
enum PhomatPyStatus {
    kPhomatPyOk = 0,
    kPhomatPyWrongThread = 1,   // called from another thread than the interpreter's
    kPhomatPyNoPhoto = 2,       // no photo of that name in the interpreter
    kPhomatPyTclError = 3,      // Tk refused (the message is Tk's or the command's)
    kPhomatPyNoMemory = 4,      // an allocation failed
    kPhomatPyPhotoResized = 5,  // the photo's size is not the target's
    kPhomatPyNotExact = 6,      // a sample is no integer of int16's range
    kPhomatPyInternal = 7,      // a combination the caller should never ask for
};

// numpy dtypes the samples may have, in the machine's byte order.
enum PhomatPySampleType {
    kPhomatPyInt8 = 1,
    kPhomatPyUint8 = 2,
    kPhomatPyInt16 = 3,
    kPhomatPyUint16 = 4,
    kPhomatPyInt32 = 5,
    kPhomatPyUint32 = 6,
    kPhomatPyInt64 = 7,
    kPhomatPyUint64 = 8,
    kPhomatPyFloat32 = 9,
    kPhomatPyFloat64 = 10,
};

// A picture in the caller's memory: rows x columns samples, each of
// channels values (1 gray of any type; 3 RGB or 4 RGBA, uint8 and adjacent).
typedef struct {
    const void* data;      // sample of row 0, column 0
    int64_t rows;          // at least 1
    int64_t columns;       // at least 1
    int64_t rowStride;     // bytes from a row to the next, may be negative
    int64_t columnStride;  // bytes from a column to the next, may be negative
    int32_t type;          // PhomatPySampleType
    int32_t channels;      // 1, 3 or 4
} PhomatPySamples;

// The window of gray samples. exact: level and width are integers of 32
// bits (width at least 1), so that int16 samples may take raw2image's table.
typedef struct {
    int32_t exact;    // 1 when level32 and width32 hold level and width
    int32_t level32;  // the level as the table takes it
    int32_t width32;  // the width as the table takes it
    double level;     // the level, any finite number
    double width;     // the width, a finite number above 0
} PhomatPyWindow;

// What phomat_py_prepare makes of gray samples, rows x columns of them
// without gaps in out.
enum PhomatPyPrepared {
    kPhomatPyPrepareI16 = 1,      // the samples as int16, or kPhomatPyNotExact
    kPhomatPyPrepareGrayI16 = 2,  // the windowed gray of each sample, as int16
};

// A source for phomat_py_render and phomat_py_resample, without gaps
// between rows.
enum PhomatPySourceFormat {
    kPhomatPySourceI16 = 1,   // int16 samples through the window's table (window.exact)
    kPhomatPySourceRgb = 2,   // R, G, B bytes, shown opaque
    kPhomatPySourceRgba = 3,  // R, G, B, A bytes, shown on their alpha
    // int16 values already resampled to the target's size (phomat_py_resample),
    // through the window: its table when exact, else the formula. Gray targets only.
    kPhomatPySourceResampled = 4,
};

typedef struct {
    const void* data;
    int32_t format;         // PhomatPySourceFormat
    int32_t width;          // the source's pixels a row
    int32_t height;         // its rows
    PhomatPyWindow window;  // I16 and resampled sources
} PhomatPySource;

// Photo pixel (X, Y) samples the picture at core index position
// (m[0] X + m[1] Y + m[2], m[3] X + m[4] Y + m[5]), each pair summed first.
// Only pixels in the region are drawn; the target's other pixels stay. A
// pixel whose position plus one half lies outside [0, pictureWidth) x
// [0, pictureHeight) is outside the picture.
typedef struct {
    double m[6];
    int32_t method;        // InterpolationMethod code
    int32_t x0, y0;        // the region's top-left pixel
    int32_t x1, y1;        // one past its bottom-right pixel
    int32_t pictureWidth;  // the picture's size, in source pixels
    int32_t pictureHeight;
} PhomatPyMapping;

// The buffer that holds the photo's pixels, the photo's size.
enum PhomatPyTargetFormat {
    kPhomatPyTargetGray = 1,  // one gray byte a pixel, opaque
    kPhomatPyTargetRgba = 4,  // R, G, B, A bytes
};

typedef struct {
    void* data;
    int32_t format;  // PhomatPyTargetFormat
    int32_t width;
    int32_t height;
    int32_t opaque;    // 1: every pixel is opaque, and Tk is told so
    uint32_t outside;  // what a pixel outside the picture gets: an RGBA word, or a gray in its low byte
} PhomatPyTarget;

// show_array: the samples as raw2image shows a raw file of them, fitted and
// centred in the photo by point sampling. Gray samples take raw2image's table
// when the window is exact and every sample is an integer of int16's range,
// else the window formula on real numbers; window is ignored for colour.
PHOMAT_PY_API int phomat_py_show(void* interp, const char* photo, const PhomatPySamples* samples,
                                 const PhomatPyWindow* window, char* message, size_t messageSize);

// Gray samples into out as asked (PhomatPyPrepared). GrayI16 takes the
// table when window->exact, and then needs int16 samples.
PHOMAT_PY_API int phomat_py_prepare(const PhomatPySamples* samples, const PhomatPyWindow* window, int32_t prepared,
                                    void* out, char* message, size_t messageSize);

// Resamples an I16 source into out (int16 values, outWidth x outHeight,
// without gaps) over the mapping's region, with the resampling core's
// kernels for 16-bit samples: the values its I16 loops pass through their
// table. Pixels outside the picture get what the core reads there.
PHOMAT_PY_API int phomat_py_resample(const PhomatPySource* source, const PhomatPyMapping* mapping, int16_t* out,
                                     int32_t outWidth, int32_t outHeight, char* message, size_t messageSize);

// Draws the mapping's region of the target from the source (pixels outside
// the picture get target->outside), then, when put is 1, hands the whole
// target to the photo.
PHOMAT_PY_API int phomat_py_render(void* interp, const char* photo, const PhomatPySource* source,
                                   const PhomatPyMapping* mapping, const PhomatPyTarget* target, int32_t put,
                                   char* message, size_t messageSize);

// The photo's width and height.
PHOMAT_PY_API int phomat_py_photo_size(void* interp, const char* photo, int32_t* width, int32_t* height, char* message,
                                       size_t messageSize);

// The photo's pixels as R, G, B, A bytes into out (width x height of them).
PHOMAT_PY_API int phomat_py_read(void* interp, const char* photo, uint8_t* out, int32_t width, int32_t height,
                                 char* message, size_t messageSize);

#if defined(__cplusplus)
}
#endif
