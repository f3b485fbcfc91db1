#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

// Conversions of option value words, shared by both commands.

// The word as strtol reads it in base 0 (decimal, 0x hexadecimal, leading 0
// octal, trailing characters ignored, no number gives 0), clamped to the
// signed 32-bit range.
int PhomatWordToInt(const char* word);

// The word as strtod reads it: the longest leading number, 0 if none.
double PhomatWordToReal(const char* word);

// The value that a table of (word, value) pairs holds for an exact,
// case-sensitive match of word, searched in table order; null for none.
template <class Value, std::size_t N>
const Value* PhomatLookupWord(const std::array<std::pair<const char*, Value>, N>& table, const char* word) {
    for (const auto& entry : table) {
        if (std::strcmp(word, entry.first) == 0) return &entry.second;
    }
    return nullptr;
}
