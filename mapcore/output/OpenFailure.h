#pragma once

#include <cerrno>
#include <ios>
#include <new>
#include <string>

// Opens path into the file stream and tells whether it opened. A stream that fails to open for want of
// memory (its own bookkeeping, or the kernel's) says only that it did not open; errno, cleared before the
// open, tells such a failure from a file that cannot be opened, and it throws std::bad_alloc instead.
template <typename FileStream>
bool openUnlessOutOfMemory(FileStream& stream, const std::string& path, std::ios::openmode mode) {
    errno = 0;
    stream.open(path, mode);
    if (stream.is_open()) return true;
    if (errno == ENOMEM) throw std::bad_alloc();
    return false;
}
