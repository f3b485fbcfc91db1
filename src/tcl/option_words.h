#pragma once

// Conversions of option value words, shared by both commands.

// The word as strtol reads it in base 0 (decimal, 0x hexadecimal, leading 0
// octal, trailing characters ignored, no number gives 0), clamped to the
// signed 32-bit range.
int PhomatWordToInt(const char* word);

// The word as strtod reads it: the longest leading number, 0 if none.
double PhomatWordToReal(const char* word);
