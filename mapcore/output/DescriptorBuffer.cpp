/*
 * Gathers bytes in a fixed array and hands them to write(2); once one write fails or takes
 * nothing, failed_ stays set, every later write is skipped, and each flush reports false.
 */
#include "mapcore/output/DescriptorBuffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

void DescriptorBuffer::attach(int descriptor) {
    descriptor_ = descriptor;
    setp(buffer_, buffer_ + capacity);
}

// A write cut short by a signal is retried, while a write of zero bytes counts as failure, so a
// descriptor that never takes anything cannot loop forever.
bool DescriptorBuffer::writeAll(const char* bytes, std::size_t count) {
    while (count > 0 && !failed_) {
        const ssize_t written = write(descriptor_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            break;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return !failed_;
}

bool DescriptorBuffer::flush() {
    const std::size_t count = held();
    // The buffer is reset before writing, so held bytes are dropped even when the write fails.
    setp(buffer_, buffer_ + capacity);
    return writeAll(buffer_, count);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!flush()) return traits_type::eof();
    // An eof character only asks for the flush, so nothing is stored.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    wroteAnything_ = true;
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// Writes of a buffer's size or more go straight to the file, after what is held.
std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
    if (count <= 0) return 0;
    wroteAnything_ = true;
    const std::size_t size = static_cast<std::size_t>(count);
    if (size > capacity - held()) {
        if (!flush()) return 0;
        if (size >= capacity) return writeAll(bytes, size) ? count : 0;
    }
    std::memcpy(pptr(), bytes, size);
    pbump(static_cast<int>(size));
    return count;
}

int DescriptorBuffer::sync() { return flush() ? 0 : -1; }
