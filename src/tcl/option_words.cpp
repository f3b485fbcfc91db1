/*
 * Converts option words to numbers; neither conversion reports a malformed word.
 */
#include "tcl/option_words.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

int PhomatWordToInt(const char* word) {
    const long value = std::strtol(word, nullptr, 0);
    // With a 64-bit long, 4294967297 becomes INT_MAX; the cast alone would give 1.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

double PhomatWordToReal(const char* word) { return std::strtod(word, nullptr); }
