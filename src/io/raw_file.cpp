/*
 * Fills a caller's buffer from the start of a file, reporting a failed open apart from a short or
 * failed read.
 */
#include "io/raw_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ReadWhole(int fd, uint8_t* data, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = read(fd, data + done, bytes - done);
        // A signal before any byte arrived is no failure; done is unchanged, so the same read is
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

RawFileRead ReadRawFile(const char* systemName, uint8_t* data, size_t bytes) {
    if (systemName == nullptr) return RawFileRead::kCannotOpen;
    int fd;
    do {
        fd = open(systemName, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return RawFileRead::kCannotOpen;
    const bool complete = ReadWhole(fd, data, bytes);
    close(fd);
    return complete ? RawFileRead::kRead : RawFileRead::kCannotRead;
}
