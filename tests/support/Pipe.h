#pragma once

// A pipe that a test puts in a run's standard output and reads only when it chooses to: left full and
// unread, it shows what a run does when nobody reads its console.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

inline std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

// A pipe of some pages, whose reading end the test holds and reads only when it chooses to.
class Pipe {
public:
    explicit Pipe(std::size_t pages) {
        if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        fcntl(ends_[1], F_SETPIPE_SZ, static_cast<int>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))));
        capacity_ = static_cast<std::size_t>(fcntl(ends_[1], F_GETPIPE_SZ));
    }
    ~Pipe() {
        closeWritingEnd();
        close(ends_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    std::size_t capacity() const { return capacity_; }
    int writingEnd() const { return ends_[1]; }
    const std::string& filler() const { return filler_; }

    // Fills the pipe but for the bytes given, which a run's console text is to fill exactly: each of its
    // writes then joins the page the one before left open.
    bool fillLeaving(std::size_t bytes) {
        if (bytes >= capacity()) return false;
        filler_.assign(capacity() - bytes, '.');
        return write(ends_[1], filler_.data(), filler_.size()) == static_cast<ssize_t>(filler_.size());
    }

    // A writing end of its own, opened afresh and non-blocking, for another writer of the pipe: its flags are
    // not those of the run's writing end, which stays blocking. -1 when it cannot be opened.
    int anotherWriter() {
        if (other_ < 0)
            other_ = open(("/proc/self/fd/" + std::to_string(ends_[1])).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return other_;
    }

    // Once the run holds its own copies of the writing ends.
    void closeWritingEnd() {
        if (ends_[1] >= 0) close(ends_[1]);
        if (other_ >= 0) close(other_);
        ends_[1] = other_ = -1;
    }

    // What the pipe holds now, read without waiting for more: room made for its writers.
    std::string drain() {
        std::string text;
        std::vector<char> buffer(capacity());
        for (pollfd in{ends_[0], POLLIN, 0}; poll(&in, 1, 0) == 1 && (in.revents & POLLIN) != 0; in.revents = 0) {
            const ssize_t n = read(ends_[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            text.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return text;
    }

    // All the pipe is written until no writer is left, read as soon as it comes, in reads that each take all
    // the pipe holds; what came before the timeout.
    std::string readToTheEnd(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        std::vector<char> buffer(capacity());
        for (;;) {
            pollfd in{ends_[0], POLLIN, 0};
            const int ready = poll(&in, 1, static_cast<int>(leftUntil(deadline).count()));
            if (ready == 0) return text;
            if (ready < 0) continue;
            const ssize_t n = read(ends_[0], buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text;
            text.append(buffer.data(), static_cast<std::size_t>(n));
        }
    }

private:
    int ends_[2] = {-1, -1};
    int other_ = -1;
    std::size_t capacity_ = 0;
    std::string filler_;
};
