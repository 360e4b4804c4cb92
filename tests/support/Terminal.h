#pragma once

// A pseudo terminal that a test puts in a run's standard output, and reads, fills or leaves unread.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A pseudo terminal in raw mode, so that what a run writes arrives as it is (no \r added): the run writes to
// the slave, and the test reads at the master and writes filler through an opening of the slave of its own,
// non-blocking, while the run's stays blocking, as standard output on a terminal is.
//
// Linux counts the room of a pseudo terminal in the chunks of its buffer, not in bytes: what the slave is
// written waits in chunks (2 KiB each, in large writes) until the master's line discipline takes it in, which
// holds 4095 bytes; the chunks may take 8 KiB of room in all, and a chunk's room comes back only once the
// line discipline has taken all of it. Poll reports room on the slave while any is left, and a write then
// takes what the open chunk holds and one chunk more: a reader that stops as soon as poll reports room leaves
// room for 3.5 KiB after the notice's first words (seen on Linux 6), less than the notice of a long path.
class Terminal {
public:
    Terminal() {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0)
            throw std::runtime_error("cannot open a pseudo terminal");
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        filler_ =
            open(("/proc/self/fd/" + std::to_string(slave_)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (filler_ < 0) throw std::runtime_error("cannot open the pseudo terminal's slave again");
    }
    ~Terminal() {
        close(filler_);
        close(slave_);
        close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // For the run's standard output.
    int slave() const { return slave_; }

    // Reads what the slave is written until done() holds; whether it held before the timeout.
    bool readUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, 2) == 1) readSome(buffer_.size());
        }
        return true;
    }

    // Reads all the slave has been written: poll on the master, finding nothing to read, first waits for
    // what is still on its way.
    void readAll() {
        for (;;) {
            pollfd in{master_, POLLIN, 0};
            if (poll(&in, 1, 0) != 1 || readSome(buffer_.size()) <= 0) return;
        }
    }

    // Writes filler until the line discipline holds all it can and the slave takes no more: from then on
    // only the test's reading frees room. Whether that came before the timeout.
    bool fill(std::chrono::milliseconds timeout) {
        const std::string filler(1 << 16, '.');
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const bool disciplineFull = bytesInTheLineDiscipline() >= lineDisciplineCapacity;
            while (write(filler_, filler.data(), filler.size()) > 0) {
            }
            if (disciplineFull) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Reads pieces far smaller than a chunk, each time waiting until the line discipline has taken in as
    // much again, until poll on the slave reports room: one chunk's room, at most, has come back. Whether
    // that came before the timeout.
    bool readUntilRoom(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!hasRoom()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            readSome(256);
            while (bytesInTheLineDiscipline() < lineDisciplineCapacity) {
                if (std::chrono::steady_clock::now() >= deadline) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        return true;
    }

private:
    static constexpr int lineDisciplineCapacity = 4095;

    ssize_t readSome(std::size_t bytes) { return read(master_, buffer_.data(), std::min(bytes, buffer_.size())); }

    int bytesInTheLineDiscipline() const {
        int bytes = 0;
        return ioctl(master_, FIONREAD, &bytes) == 0 ? bytes : 0;
    }

    bool hasRoom() const {
        pollfd out{filler_, POLLOUT, 0};
        return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
    }

    int master_ = -1;
    int slave_ = -1;
    int filler_ = -1;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
};
