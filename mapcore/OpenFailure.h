#pragma once

#include <cerrno>
#include <new>

// A file stream that fails to open for want of memory (its own bookkeeping, or the kernel's) says only
// that it did not open; errno, cleared before the open, tells such a failure from a file that cannot be
// opened, and this turns it into the memory failure it is.
inline void throwIfOutOfMemory(int error) {
    if (error == ENOMEM) throw std::bad_alloc();
}
