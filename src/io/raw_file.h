#pragma once

#include <cstddef>
#include <cstdint>

// Reading the samples of a headerless raw file.

enum class RawFileRead { kRead, kCannotOpen, kCannotRead };

// Opens the file read-only (the name as the system spells it) and fills data
// with exactly bytes bytes from its start. A file that holds more is fine,
// the rest is left unread; one that ends early, or a failing read, gives
// kCannotRead. A read may deliver fewer bytes than asked (pipes, signals),
// so reading goes on until the count is complete or the file ends.
RawFileRead ReadRawFile(const char* systemName, uint8_t* data, size_t bytes);
