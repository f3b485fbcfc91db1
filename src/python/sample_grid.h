#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "python/python_api.h"

// True for the sample types ForEachRow knows.
inline bool KnownSampleType(int32_t type) { return type >= kPhomatPyInt8 && type <= kPhomatPyFloat64; }

// Calls visit(tag) with a value of the samples' C++ type (int8_t ... double),
// the type dispatched once; false for an unknown type.
template <class Visit>
bool WithSampleType(int32_t type, Visit&& visit) {
    switch (type) {
    case kPhomatPyInt8: visit(int8_t{}); return true;
    case kPhomatPyUint8: visit(uint8_t{}); return true;
    case kPhomatPyInt16: visit(int16_t{}); return true;
    case kPhomatPyUint16: visit(uint16_t{}); return true;
    case kPhomatPyInt32: visit(int32_t{}); return true;
    case kPhomatPyUint32: visit(uint32_t{}); return true;
    case kPhomatPyInt64: visit(int64_t{}); return true;
    case kPhomatPyUint64: visit(uint64_t{}); return true;
    case kPhomatPyFloat32: visit(float{}); return true;
    case kPhomatPyFloat64: visit(double{}); return true;
    default: return false;
    }
}

// Visits the gray samples of type T row by row: row(index, values, count)
// with the row's values one after the other (read in place where they lie
// so, else gathered into a row of scratch), returning false to stop.
// Returns true when every row was visited.
template <class T, class Row>
bool ForEachRow(const PhomatPySamples& s, Row&& row) {
    const auto* base = static_cast<const uint8_t*>(s.data);
    // Not a std::vector: its members would be exported from the library.
    std::unique_ptr<T[]> scratch;
    for (int64_t index = 0; index < s.rows; ++index) {
        const uint8_t* at = base + index * s.rowStride;
        const T* values = reinterpret_cast<const T*>(at);
        const bool inPlace =
            s.columnStride == static_cast<int64_t>(sizeof(T)) && reinterpret_cast<uintptr_t>(at) % alignof(T) == 0;
        if (!inPlace) {
            if (!scratch) scratch.reset(new T[static_cast<size_t>(s.columns)]);
            for (int64_t column = 0; column < s.columns; ++column, at += s.columnStride)
                std::memcpy(&scratch[static_cast<size_t>(column)], at, sizeof(T));
            values = scratch.get();
        }
        if (!row(index, values, s.columns)) return false;
    }
    return true;
}

// True when the samples are int16 values one after the other, row after row:
// an I16 image may borrow their memory as it is.
inline bool IsI16Picture(const PhomatPySamples& s) {
    return s.type == kPhomatPyInt16 && s.channels == 1 && s.columnStride == 2 && s.rowStride == 2 * s.columns &&
           reinterpret_cast<uintptr_t>(s.data) % 2 == 0;
}

// True when the colour samples' bytes lie as an image of channels bytes a
// pixel without gaps would hold them.
inline bool IsPackedColour(const PhomatPySamples& s) {
    return s.type == kPhomatPyUint8 && s.columnStride == s.channels && s.rowStride == s.channels * s.columns;
}
