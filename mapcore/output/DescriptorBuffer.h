#pragma once

#include <cstddef>
#include <streambuf>

// A stream buffer that writes to a file descriptor through a fixed buffer of its own, so that writing needs
// no memory, and that remembers whether any write failed. It offers no seeking, which fails the stream: an
// old file rewritten in place keeps its first byte until the first byte written replaces it, so a writer
// that skipped ahead could leave an old byte in a file reported complete.
class DescriptorBuffer : public std::streambuf {
public:
    static constexpr std::size_t capacity = 8192;

    DescriptorBuffer() = default;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    void attach(int descriptor);

    // Writes out what is held; false when this or any earlier write failed.
    bool flush();

    // Whether any byte was given to the buffer.
    bool wroteAnything() const { return wroteAnything_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

private:
    bool writeAll(const char* bytes, std::size_t count);
    std::size_t held() const { return static_cast<std::size_t>(pptr() - pbase()); }

    int descriptor_ = -1;
    bool failed_ = false;
    bool wroteAnything_ = false;
    char buffer_[capacity];
};
