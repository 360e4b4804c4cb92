#pragma once

// Pieces of a test that run in a child process of their own: the peer at the far end of a FIFO, which may
// block for good when the program under test never opens it, and work done as a user whom permission bits
// hold back, as they do not hold back root.

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace child_process_detail {

// Flushed before a fork, so that the child does not print again what the parent had buffered.
inline void flushStandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

inline int waitFor(pid_t child) {
    int status = -1;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("cannot wait for a child process");
    return status;
}

// Exit statuses of the child of runUnprivileged.
constexpr int couldNotDrop = 77;
constexpr int workFailed = 70;

}  // namespace child_process_detail

// Writes all of text to the descriptor, as a child reports to the test; whether it all went. Allocates
// nothing, so that a child forked from a test with threads may call it.
inline bool writeWhole(int descriptor, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The wait status of the child once it has ended; nothing when it still goes on after timeout.
inline std::optional<int> waitStatusWithin(pid_t child, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return status;
        if (ended < 0 && errno != EINTR) throw std::runtime_error("cannot wait for a child process");
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs work in a child process from construction on, until work returns or stop() ends the child. The child
// leaves by _exit, so that nothing of the test's own ending runs twice.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<void()>& work) {
        child_process_detail::flushStandardStreams();
        pid_ = fork();
        if (pid_ == 0) {
            try {
                work();
            } catch (...) {
                _exit(child_process_detail::workFailed);
            }
            _exit(0);
        }
        if (pid_ < 0) throw std::runtime_error("cannot fork");
    }
    // A child started elsewhere (a program run), held from here on as one forked here is.
    explicit ChildProcess(pid_t started) : pid_(started) {}
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The child's wait status once it has ended, kept for later calls; nothing when it still goes on after
    // timeout.
    std::optional<int> endWithin(std::chrono::milliseconds timeout) {
        if (pid_ <= 0) return status_;
        status_ = waitStatusWithin(pid_, timeout);
        if (status_) pid_ = -1;
        return status_;
    }

    // Kills the child, should it still run, and waits for it.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        child_process_detail::waitFor(pid_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// nobody and nogroup, which a test run by root drops to.
inline constexpr uid_t unprivilegedId = 65534;

// In a child process: when the test runs as root, drops the supplementary groups, then the group and the user
// to unprivilegedId; a test run by another user goes on as that user. False when root could not be left.
// Allocates nothing, so that a child forked from a test with threads may call it.
inline bool dropToUnprivileged() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(unprivilegedId) == 0 && setuid(unprivilegedId) == 0 &&
           geteuid() != 0;
}

// Runs work in a child process that may do only what permission bits allow it, and returns the text work
// returned; nothing when no such child can be made here. The child drops to unprivilegedId as
// dropToUnprivileged does. Folders the child is to reach must let unprivilegedId in.
inline std::optional<std::string> runUnprivileged(const std::function<std::string()>& work) {
    namespace detail = child_process_detail;
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
    detail::flushStandardStreams();
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        if (!dropToUnprivileged()) _exit(detail::couldNotDrop);
        std::string text;
        try {
            text = work();
        } catch (...) {
            _exit(detail::workFailed);
        }
        _exit(writeWhole(ends[1], text) ? 0 : detail::workFailed);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        throw std::runtime_error("cannot fork");
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    const int status = detail::waitFor(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return text;
    if (WIFEXITED(status) && WEXITSTATUS(status) == detail::couldNotDrop) return std::nullopt;
    throw std::runtime_error("the unprivileged child failed, wait status " + std::to_string(status));
}
